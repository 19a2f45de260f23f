// AVIF fixtures: whole canvases encoded losslessly by libavif (identity matrix, 4:4:4, quantizer
// 0), so that decoding gives back exactly the colours written. Every frame of a sequence is a
// key frame: Debian's libavif 0.11 with aom loses the alpha of inter frames encoded so (a later
// frame's half-transparent pixels decode opaque, with dav1d and with aom alike).
#include "avif_writer.h"

#include <avif/avif.h>

namespace testavif {

bool CanEncode() {
    return avifCodecName(AVIF_CODEC_CHOICE_AOM, AVIF_CODEC_FLAG_CAN_ENCODE) != nullptr;
}

std::vector<std::uint8_t> encode(int width, int height, const std::vector<Frame>& frames,
                                 std::uint64_t timescale, bool still) {
    avifEncoder* encoder = avifEncoderCreate();
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->speed = AVIF_SPEED_FASTEST;
    encoder->minQuantizer = encoder->maxQuantizer = AVIF_QUANTIZER_LOSSLESS;
    encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
    encoder->timescale = timescale;
    bool ok = true;
    for (const Frame& frame : frames) {
        avifImage* image = avifImageCreate(std::uint32_t(width), std::uint32_t(height), 8,
                                           AVIF_PIXEL_FORMAT_YUV444);
        image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_IDENTITY;
        image->yuvRange = AVIF_RANGE_FULL;
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image);
        rgb.format = AVIF_RGB_FORMAT_BGRA; // 0xAARRGGBB words on little-endian machines
        rgb.depth = 8;
        rgb.pixels = reinterpret_cast<std::uint8_t*>(const_cast<Argb*>(frame.pixels.data()));
        rgb.rowBytes = std::uint32_t(width) * 4;
        ok = ok && avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK &&
             avifEncoderAddImage(encoder, image, frame.duration,
                                 still ? AVIF_ADD_IMAGE_FLAG_SINGLE
                                       : AVIF_ADD_IMAGE_FLAG_FORCE_KEYFRAME) == AVIF_RESULT_OK;
        avifImageDestroy(image);
    }
    avifRWData output = AVIF_DATA_EMPTY;
    ok = ok && avifEncoderFinish(encoder, &output) == AVIF_RESULT_OK;
    std::vector<std::uint8_t> bytes;
    if (ok)
        bytes.assign(output.data, output.data + output.size);
    avifRWDataFree(&output);
    avifEncoderDestroy(encoder);
    return bytes;
}

} // namespace testavif
