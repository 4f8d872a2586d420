// The Windows build's picture decoders: the Windows Imaging Component for JPEGs and PNGs.

#include "SystemDecoders.h"

#include "WicPictureDecoder.h"

namespace glintwell::platform {

const PictureDecoders& SystemPictureDecoders() {
    static WicPictureDecoder wic;
    static const PictureDecoders decoders{&wic, &wic};
    return decoders;
}

} // namespace glintwell::platform
