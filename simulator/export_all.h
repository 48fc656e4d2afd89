// Off Windows the stand-ins build with hidden visibility; the library
// functions they stand in for must still be exported, so their declarations
// are made visible from here on.
#pragma once
#pragma GCC visibility push(default)
#include "platform/frame_grabber_library.h"
#include "platform/host_image_library.h"
#pragma GCC visibility pop
