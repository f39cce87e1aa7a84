/// What RigHost.dll offers beyond a real host, so that a test can steer its objects and read them back.
/// The plug-in knows none of this.
#pragma once

#include "com/Com.h"

#include "HostKit.h"

#include <cstdint>
#include <span>

namespace rig
{
/// The host's core, which is handed to `Startup`, and the two classes that only the core creates.
struct HostCore;
struct HostBuffer;
struct HostLiveDataStream;

/// The class of `IHostControl`.
struct HostControl;

struct IHostControl : IUnknown
{
    /// The host's objects, class factories and server locks that exist now, apart from this object.
    virtual long LivingObjects() = 0;

    /// While it is on, creating an object of the class fails with `E_OUTOFMEMORY`, also through a kept factory.
    virtual void FailCreation(REFCLSID clsid, bool fail) = 0;

    /// The level of the logging component that exists now; -1 without one, or before a level is set.
    virtual long LoggingLevel() = 0;

    /// Media-file writers write this many samples more, and fail every later write; -1 lets all succeed.
    virtual void FailSampleWrites(long after) = 0;

    /// Stream-item collections take this many items more, and fail every later `AddItem` with `E_OUTOFMEMORY`; -1
    /// lets all succeed.
    virtual void FailItemAdds(long after) = 0;
};

/// On a buffer.
struct IBufferContent : IUnknown
{
    virtual std::span<const uint8_t> Bytes() = 0;
};

/// On a stream-item collection.
struct IStreamItemsContent : IUnknown
{
    virtual std::span<const ComPtr<IStreamItem>> Items() = 0;
};

/// On the wrapper of a live data stream.
struct ILiveDataStreamContent : IUnknown
{
    /// 0 until it is set.
    virtual long TimingValue() = 0;
    virtual ComPtr<IDataStream> WrappedStream() = 0;
};

/// A metadata record writes this, and then the device name, MAC address, camera name and text, each as UTF-16 that
/// ends in a null character.
struct MetadataNumbers
{
    long eventFlags = 0;
    long inputFlags = 0;
    long timeOffset = 0;
    float compressionRatio = 0;
};
} // namespace rig

__CRT_UUID_DECL(rig::HostCore, 0x6f1d2a01, 0x83c4, 0x4b7e, 0x9a, 0x52, 0x1e, 0x70, 0xc8, 0x3b, 0xd4, 0x65)
__CRT_UUID_DECL(rig::HostBuffer, 0x6f1d2a02, 0x83c4, 0x4b7e, 0x9a, 0x52, 0x1e, 0x70, 0xc8, 0x3b, 0xd4, 0x65)
__CRT_UUID_DECL(rig::HostLiveDataStream, 0x6f1d2a03, 0x83c4, 0x4b7e, 0x9a, 0x52, 0x1e, 0x70, 0xc8, 0x3b, 0xd4, 0x65)
__CRT_UUID_DECL(rig::HostControl, 0x6f1d2a04, 0x83c4, 0x4b7e, 0x9a, 0x52, 0x1e, 0x70, 0xc8, 0x3b, 0xd4, 0x65)
__CRT_UUID_DECL(rig::IHostControl, 0x6f1d2a11, 0x83c4, 0x4b7e, 0x9a, 0x52, 0x1e, 0x70, 0xc8, 0x3b, 0xd4, 0x65)
__CRT_UUID_DECL(rig::IBufferContent, 0x6f1d2a12, 0x83c4, 0x4b7e, 0x9a, 0x52, 0x1e, 0x70, 0xc8, 0x3b, 0xd4, 0x65)
__CRT_UUID_DECL(rig::IStreamItemsContent, 0x6f1d2a13, 0x83c4, 0x4b7e, 0x9a, 0x52, 0x1e, 0x70, 0xc8, 0x3b, 0xd4, 0x65)
__CRT_UUID_DECL(rig::ILiveDataStreamContent, 0x6f1d2a14, 0x83c4, 0x4b7e, 0x9a, 0x52, 0x1e, 0x70, 0xc8, 0x3b, 0xd4, 0x65)
