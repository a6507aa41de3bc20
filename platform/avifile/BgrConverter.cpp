/*
 * Turns a decoded video frame into 24-bit BGR rows stored last row first. Convert first renames
 * the JPEG-range pixel formats to their plain names and notes the range. A frame kept at its own
 * size in 4:2:0, 4:2:2 or 4:4:4 planar goes through ConvertYuvToBgr, using factors cached per
 * range. Anything else goes through a swscale context, which is kept until the format, range or
 * either size changes. The scaler writes bottom-up straight into the caller's rows when the output
 * width is a multiple of 16, and otherwise through a padded scratch buffer.
 */
#include "platform/avifile/BgrConverter.h"

#include <cstring>

#include "platform/avifile/YuvToBgr.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

// The JPEG-range formats under their plain names, with the range told apart, so
// that full-range pictures keep their levels.
AVPixelFormat PlainFormat(AVPixelFormat f, bool* fullRange) {
    // Any other format leaves *fullRange as the caller set it, so the frame's own color_range
    // still counts.
    switch (f) {
        case AV_PIX_FMT_YUVJ420P:
            *fullRange = true;
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            *fullRange = true;
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            *fullRange = true;
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            *fullRange = true;
            return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P:
            *fullRange = true;
            return AV_PIX_FMT_YUV411P;
        default:
            return f;
    }
}

// Only these three layouts take the direct path; false sends the frame to swscale.
bool FastLayout(AVPixelFormat f, ChromaLayout* layout) {
    switch (f) {
        case AV_PIX_FMT_YUV420P:
            *layout = ChromaLayout::k420;
            return true;
        case AV_PIX_FMT_YUV422P:
            *layout = ChromaLayout::k422;
            return true;
        case AV_PIX_FMT_YUV444P:
            *layout = ChromaLayout::k444;
            return true;
        default:
            return false;
    }
}

}  // namespace

BgrConverter::~BgrConverter() {
    sws_freeContext(m_sws);
}

bool BgrConverter::ConvertDirect(const AVFrame* f, AVPixelFormat format, bool fullRange,
                                 uint8_t* bits, int64_t rowBytes) {
    ChromaLayout layout;
    if (!FastLayout(format, &layout)) return false;
    // The factors depend only on the range, so they are rebuilt only when it changes from the last
    // direct frame.
    if (!m_direct || fullRange != m_directFullRange) {
        m_factors = MakeYuvToBgrFactors(sws_getCoefficients(SWS_CS_DEFAULT), fullRange);
        m_direct = true;
        m_directFullRange = fullRange;
    }
    const YuvPlanes planes{{f->data[0], f->data[1], f->data[2]},
                           {f->linesize[0], f->linesize[1], f->linesize[2]}};
    ConvertYuvToBgr(planes, layout, f->width, f->height, m_factors, bits, rowBytes);
    return true;
}

bool BgrConverter::Convert(const AVFrame* f, int outWidth, int outHeight, uint8_t* bits,
                           int64_t rowBytes) {
    // A negative format means the frame has no pixel format set.
    if (f->format < 0 || outWidth <= 0 || outHeight <= 0) return false;
    bool fullRange = f->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = PlainFormat(static_cast<AVPixelFormat>(f->format), &fullRange);
    // The direct path cannot scale, so it is tried only when the output size equals the frame's
    // size.
    if (outWidth == f->width && outHeight == f->height &&
        ConvertDirect(f, format, fullRange, bits, rowBytes))
        return true;
    // The cached context stays valid only while all six of these values match the ones it was made
    // with.
    if (!m_sws || format != m_format || fullRange != m_fullRange || f->width != m_srcWidth ||
        f->height != m_srcHeight || outWidth != m_dstWidth || outHeight != m_dstHeight) {
        sws_freeContext(m_sws);
        m_sws = sws_getContext(f->width, f->height, format, outWidth, outHeight, AV_PIX_FMT_BGR24,
                               SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_sws) return false;
        const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
        // The source range follows fullRange and the BGR output is always full range; brightness 0
        // and contrast and saturation of 1<<16 (1.0 in 16.16) leave levels unchanged.
        sws_setColorspaceDetails(m_sws, coefficients, fullRange ? 1 : 0, coefficients, 1, 0,
                                 1 << 16, 1 << 16);
        m_format = format;
        m_fullRange = fullRange;
        m_srcWidth = f->width;
        m_srcHeight = f->height;
        m_dstWidth = outWidth;
        m_dstHeight = outHeight;
    }
    if (outWidth % 16 == 0) {
        // Starting at the last row with a negative stride makes the scaler store the picture
        // bottom-up.
        uint8_t* dst[4] = {bits + rowBytes * (outHeight - 1), nullptr, nullptr, nullptr};
        const int dstStride[4] = {static_cast<int>(-rowBytes), 0, 0, 0};
        return sws_scale(m_sws, f->data, f->linesize, 0, f->height, dst, dstStride) == outHeight;
    }
    // The scaler's vector code works on whole blocks of 8 pixels and, for rows of
    // other widths, either stores past a row's end (written bottom-up, onto the start
    // of the row written before) or leaves the last pixels out, depending on the row
    // stride. Such pictures go through rows with room to spare.
    const int64_t scratchStride = (int64_t(outWidth) * 3 + 63) / 64 * 64 + 64;
    // With outWidth 100, a row's 300 bytes round up to 320 and 64 more give a 384-byte stride; 480
    // rows then need 184320 bytes.
    const size_t scratchBytes = size_t(scratchStride) * size_t(outHeight);
    // The scratch buffer only grows and is kept for later frames.
    if (m_scratch.size() < scratchBytes) m_scratch.resize(scratchBytes);
    uint8_t* dst[4] = {m_scratch.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(scratchStride), 0, 0, 0};
    if (sws_scale(m_sws, f->data, f->linesize, 0, f->height, dst, dstStride) != outHeight)
        return false;
    // Scratch row y goes to output row outHeight-1-y; only width*3 bytes are copied, so the
    // padding in bits is left as it was.
    for (int y = 0; y < outHeight; ++y)
        std::memcpy(bits + rowBytes * (outHeight - 1 - y), m_scratch.data() + scratchStride * y,
                    size_t(outWidth) * 3);
    return true;
}
