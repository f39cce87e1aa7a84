#include "device/connection/EventRecord.h"

#include "tests/device/connection/EventRecords.h"

#include <gmock/gmock.h>

namespace
{

using testing::ElementsAre;
using Action = SEventRecord::Action;
using Code = SEventRecord::Code;

std::string Framed(const std::string& body)
{
    return "--boundary\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n";
}

} // namespace

TEST(EventRecordReader, YieldsTheSameRecordsHoweverTheStreamIsCut)
{
    const std::string stream =
        Framed("Code=VideoMotion;action=Start;index=3\r\n") + Framed("Code=videoloss;action=STOP;index=35\r\n") +
        Framed("Code=AlarmLocal;action=Pulse;index=0\r\n") + Framed("Code=Smoke;action=Start;index=1\r\n");

    for (const std::size_t pieceSize : {1u, 7u, 4096u})
        EXPECT_THAT(ReadEventRecords(stream, pieceSize), ElementsAre(SEventRecord{Code::VideoMotion, Action::Start, 3},
                                                                     SEventRecord{Code::VideoLoss, Action::Stop, 35},
                                                                     SEventRecord{Code::AlarmLocal, Action::Other, 0},
                                                                     SEventRecord{Code::Other, Action::Start, 1}));
}

TEST(EventRecordReader, DropsABadRecordAndReadsTheNext)
{
    const std::string body = "Code=AlarmLocal;action=Start;index=1\r\n";
    const std::string largest = body + std::string(CEventRecordReader::kMaxRecordSize - body.size(), ' ');

    for (const std::string& bad :
         {Framed(""), Framed("Code=AlarmLocal;index=2\r\n"), Framed("Code=AlarmLocal;action=Start;index=x\r\n"),
          Framed(largest + " "), std::string("Content-Length: -5\r\n"), "Content-Length: " + std::string(50, '9'),
          std::string("Content-Length: 4000000000\r\n\r\n")})
        EXPECT_THAT(ReadEventRecords(bad + Framed(largest), 1000),
                    ElementsAre(SEventRecord{Code::AlarmLocal, Action::Start, 1}))
            << bad.substr(0, 80);
}
