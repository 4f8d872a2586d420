// The Linux build's picture decoders: libjpeg-turbo and libpng.

#include "SystemDecoders.h"

#include "LibjpegDecoder.h"
#include "LibpngDecoder.h"

namespace glintwell::platform {

const PictureDecoders& SystemPictureDecoders() {
    static LibjpegDecoder jpeg;
    static LibpngDecoder png;
    static const PictureDecoders decoders{&jpeg, &png};
    return decoders;
}

} // namespace glintwell::platform
