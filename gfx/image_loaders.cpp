// Both decoders report errors by longjmp. Each setjmp sits in a small function
// whose frame holds no object with a destructor, and every buffer is owned by
// the caller's frame, so a jump never skips a destructor or leaks.
//
// Size limits: scripts read a page's size as an unsigned 16-bit number and a
// game screen is 800 x 600, so sides up to 16384 and 256 MiB of pixels leave
// room for any real page while a hostile header cannot make us allocate
// gigabytes.
#include "image_loaders.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace vantrel {

namespace {

uint32_t paddedStride(uint64_t rowBytes) { return uint32_t((rowBytes + 3) & ~uint64_t(3)); }

bool sizeAllowed(uint64_t width, uint64_t height, uint64_t rowBytes)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           paddedStride(rowBytes) * height <= kMaxImageBytes;
}

// Each decoder keeps the first reason it met; decodeX then reports it.
constexpr size_t kReasonSize = 160;

void keepReason(char (&reason)[kReasonSize], const char *format, ...) __attribute__((format(printf, 2, 3)));

void keepReason(char (&reason)[kReasonSize], const char *format, ...)
{
    if (reason[0]) return;
    va_list va;
    va_start(va, format);
    vsnprintf(reason, sizeof reason, format, va);
    va_end(va);
}

bool refused(std::string *why, const char *reason)
{
    if (why) *why = reason;
    return false;
}

const char *pngColourName(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB: return "true-colour (RGB)";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "true-colour with alpha (RGBA)";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "grey with alpha";
    default: return "unknown colour type";
    }
}

// ---- PNG ----

struct PngJob {
    png_structp png;
    png_infop info;
    const uint8_t *data;
    size_t size;
    size_t pos;
    png_uint_32 width, height;
    int bitDepth, colorType;
    size_t rowBytes;
    png_colorp palette;
    int paletteSize;
    png_bytep transAlpha;
    int transCount;
    bool hasTrns;
    bool transparencyLost;
    png_bytepp rows; // owned by decodePng
    char reason[kReasonSize];
};

void pngReadData(png_structp png, png_bytep out, size_t count)
{
    auto *job = static_cast<PngJob *>(png_get_io_ptr(png));
    if (job->size - job->pos < count) png_error(png, "truncated");
    memcpy(out, job->data + job->pos, count);
    job->pos += count;
}

// The message may live in libpng's own frame, which the jump leaves.
void pngError(png_structp png, png_const_charp message)
{
    auto *job = static_cast<PngJob *>(png_get_error_ptr(png));
    keepReason(job->reason, "unreadable PNG (%s)", message);
    png_longjmp(png, 1);
}

// libpng drops a damaged or misplaced transparency chunk with a warning
// ("tRNS: ..."), and the page would load opaque. Other warnings leave the
// picture as it is.
void pngWarning(png_structp png, png_const_charp message)
{
    auto *job = static_cast<PngJob *>(png_get_error_ptr(png));
    if (std::strncmp(message, "tRNS", 4) != 0) return;
    keepReason(job->reason, "damaged PNG (%s)", message);
    job->transparencyLost = true;
}

bool pngReadHeader(PngJob *job)
{
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_set_read_fn(job->png, job, pngReadData);
    png_set_user_limits(job->png, kMaxImageSide, kMaxImageSide);
    png_read_info(job->png, job->info);
    int interlace;
    png_get_IHDR(job->png, job->info, &job->width, &job->height, &job->bitDepth, &job->colorType, &interlace,
                 nullptr, nullptr);
    if (job->colorType != PNG_COLOR_TYPE_PALETTE && job->colorType != PNG_COLOR_TYPE_GRAY) {
        keepReason(job->reason, "%s PNG; pages must be palette or grey images", pngColourName(job->colorType));
        return false;
    }
    if (job->bitDepth == 16) png_set_strip_16(job->png);
    // Below 8 bits, grey levels are unpacked like palette indices, not
    // scaled: a 1-bit white pixel reads 1, drawn through grey entry 1.
    if (job->bitDepth < 8) png_set_packing(job->png);
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    job->rowBytes = png_get_rowbytes(job->png, job->info);
    if (job->colorType == PNG_COLOR_TYPE_PALETTE &&
        !png_get_PLTE(job->png, job->info, &job->palette, &job->paletteSize)) {
        keepReason(job->reason, "palette PNG without a palette");
        return false;
    }
    png_color_16p transColour;
    job->hasTrns = png_get_tRNS(job->png, job->info, &job->transAlpha, &job->transCount, &transColour) != 0;
    return !job->transparencyLost;
}

bool pngReadRows(PngJob *job)
{
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_read_image(job->png, job->rows);
    png_read_end(job->png, job->info); // with the info, chunks after the image data are checked too
    return !job->transparencyLost;
}

// ---- JPEG ----

struct JpegErrors {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    bool damaged; // the decoder filled in pixels it had no data for
    bool ended;   // the data ran out before an end-of-image marker
    char reason[kReasonSize];
};

void jpegErrorExit(j_common_ptr cinfo)
{
    auto *errors = reinterpret_cast<JpegErrors *>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    errors->mgr.format_message(cinfo, message);
    keepReason(errors->reason, "unreadable JPEG (%s)", message);
    longjmp(errors->jump, 1);
}

// Warnings (level -1) are only fatal when they mean made-up pixels: a scan
// that ran out of data or lost its place. The others (an unknown JFIF
// version, stray bytes before a marker, a missing end marker) leave a
// complete picture.
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0) return;
    auto *errors = reinterpret_cast<JpegErrors *>(cinfo->err);
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF: errors->ended = true; break;
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC: errors->damaged = true; break;
    default: break;
    }
}

void jpegOutputMessage(j_common_ptr) {}

struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    const uint8_t *data;
    size_t size;
    uint8_t *pixels; // owned by decodeJpeg
    size_t stride;
    bool multipleScans;
    bool allBits; // a progressive image received every bit of every coefficient
};

bool jpegStart(JpegJob *job)
{
    if (setjmp(job->errors.jump)) return false;
    jpeg_create_decompress(&job->cinfo);
    jpeg_mem_src(&job->cinfo, job->data, static_cast<unsigned long>(job->size));
    if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) return false;
    job->multipleScans = jpeg_has_multiple_scans(&job->cinfo);
    if (!sizeAllowed(job->cinfo.image_width, job->cinfo.image_height, uint64_t(job->cinfo.image_width) * 3)) {
        keepReason(job->errors.reason, "image too large (%u x %u)", unsigned(job->cinfo.image_width),
                   unsigned(job->cinfo.image_height));
        return false;
    }
    job->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job->cinfo);
    if (job->cinfo.output_components == 3) return true;
    keepReason(job->errors.reason, "JPEG that does not convert to RGB (CMYK?)");
    return false;
}

// The coefficient bits are gone once the decompression is finished.
bool progressiveComplete(const jpeg_decompress_struct &c)
{
    if (!c.progressive_mode || !c.coef_bits) return false;
    for (int ci = 0; ci < c.num_components; ++ci)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (c.coef_bits[ci][k] != 0) return false;
    return true;
}

bool jpegReadRows(JpegJob *job)
{
    if (setjmp(job->errors.jump)) return false;
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
        JSAMPROW row = job->pixels + size_t(job->cinfo.output_scanline) * job->stride;
        if (jpeg_read_scanlines(&job->cinfo, &row, 1) != 1) return false;
    }
    job->allBits = progressiveComplete(job->cinfo);
    jpeg_finish_decompress(&job->cinfo);
    return true;
}

// Data that ends without its end marker is whole only when its scans gave
// every coefficient: one scan that was not cut short (that shows as damage),
// or a progressive image that got all its bits.
bool jpegComplete(JpegJob *job)
{
    if (job->errors.damaged) {
        keepReason(job->errors.reason, "damaged JPEG (corrupt scan data)");
        return false;
    }
    // The arithmetic decoder fills a scan cut short with zeros and says
    // nothing, so its data must reach the end marker.
    if (job->errors.ended && (job->cinfo.arith_code || (job->multipleScans && !job->allBits))) {
        keepReason(job->errors.reason, "truncated JPEG");
        return false;
    }
    return true;
}

} // namespace

bool decodePng(const uint8_t *data, size_t size, IndexedImage &out, std::string *why)
{
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return refused(why, "not a PNG file");
    PngJob job = {};
    job.data = data;
    job.size = size;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, pngError, pngWarning);
    if (!job.png) return refused(why, "out of memory");
    job.info = png_create_info_struct(job.png);
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    bool ok = job.info && pngReadHeader(&job);
    if (ok && job.rowBytes != job.width) {
        keepReason(job.reason, "PNG rows that do not unpack to one byte a pixel");
        ok = false;
    }
    if (ok && !sizeAllowed(job.width, job.height, job.width)) {
        keepReason(job.reason, "image too large (%u x %u)", unsigned(job.width), unsigned(job.height));
        ok = false;
    }
    uint32_t stride = ok ? paddedStride(job.width) : 0;
    if (ok) {
        try {
            pixels.assign(size_t(stride) * job.height, 0);
            rows.resize(job.height);
        } catch (const std::bad_alloc &) {
            keepReason(job.reason, "out of memory");
            ok = false;
        }
    }
    if (ok) {
        for (png_uint_32 y = 0; y < job.height; ++y) rows[y] = pixels.data() + size_t(y) * stride;
        job.rows = rows.data();
        ok = pngReadRows(&job);
    }
    if (ok) {
        out = IndexedImage();
        out.width = job.width;
        out.height = job.height;
        out.stride = stride;
        out.pixels = std::move(pixels);
        if (job.colorType == PNG_COLOR_TYPE_PALETTE) {
            out.paletteSize = unsigned(job.paletteSize > 256 ? 256 : job.paletteSize);
            out.keyed = job.hasTrns;
            for (unsigned i = 0; i < out.paletteSize; ++i) {
                const png_color &c = job.palette[i];
                uint32_t alpha = job.hasTrns && int(i) < job.transCount ? job.transAlpha[i] : 255;
                out.palette[i] = uint32_t(c.red) << 24 | uint32_t(c.green) << 16 | uint32_t(c.blue) << 8 | alpha;
            }
        } else {
            out.paletteSize = 256;
            for (uint32_t g = 0; g < 256; ++g) out.palette[g] = g << 24 | g << 16 | g << 8;
        }
    }
    png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
    return ok || refused(why, job.reason[0] ? job.reason : "out of memory");
}

bool decodeJpeg(const uint8_t *data, size_t size, RgbImage &out, std::string *why)
{
    if (!data || size == 0) return refused(why, "empty file");
    if (size > 0xFFFFFFFFu) return refused(why, "file too large");
    auto *job = new (std::nothrow) JpegJob();
    if (!job) return refused(why, "out of memory");
    job->cinfo.err = jpeg_std_error(&job->errors.mgr);
    job->errors.mgr.error_exit = jpegErrorExit;
    job->errors.mgr.emit_message = jpegEmitMessage;
    job->errors.mgr.output_message = jpegOutputMessage;
    job->data = data;
    job->size = size;
    std::vector<uint8_t> pixels;
    bool ok = jpegStart(job);
    uint32_t width = ok ? job->cinfo.output_width : 0, height = ok ? job->cinfo.output_height : 0;
    uint32_t stride = paddedStride(uint64_t(width) * 3);
    if (ok) {
        try {
            pixels.assign(size_t(stride) * height, 0);
        } catch (const std::bad_alloc &) {
            keepReason(job->errors.reason, "out of memory");
            ok = false;
        }
    }
    if (ok) {
        job->pixels = pixels.data();
        job->stride = stride;
        ok = jpegReadRows(job) && jpegComplete(job);
    }
    // Safe on a struct that was never created: it checks for its memory manager.
    jpeg_destroy_decompress(&job->cinfo);
    if (!ok) {
        refused(why, job->errors.reason[0] ? job->errors.reason : "damaged JPEG");
        delete job;
        return false;
    }
    delete job;
    out.width = width;
    out.height = height;
    out.stride = stride;
    out.pixels = std::move(pixels);
    return true;
}

} // namespace vantrel
