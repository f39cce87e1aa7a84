/// The kinds of media stream that live and replay hand out.
#pragma once

enum StreamKind
{
    skVideo,
    skAudio,
    skMetadata,
    skVCD
};
