#pragma once

// The platform's own picture decoders, for the pictures our own decoder does not read.

#include "PictureDecoder.h"

namespace glintwell::platform {

// Linux: libjpeg-turbo for JPEGs that are not baseline, libpng for PNGs. Windows: the
// Windows Imaging Component for both. They live as long as the program.
const PictureDecoders& SystemPictureDecoders();

} // namespace glintwell::platform
