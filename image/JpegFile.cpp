/*
 * Decodes JPEG data from a file or a global memory block into packed top-down RGB rows, a
 * bottom-up 24-bit PackedDib, or a new global block, and encodes RGB or grey rows to a file
 * through CJpegWriter. Every read goes through DecompressInto, which drives the library and writes
 * each scanline straight into memory chosen by a JpegRowSink. The sink allocates in Begin, maps
 * rows in Row, and releases in Abandon when the error exit long-jumps back after Begin. Reading
 * from a global block uses a library source manager that copies the block through a small buffer
 * and keeps its read offset in a JpegGlobalSource record. The remaining helpers convert between
 * packed, padded, flipped and channel-swapped 24-bit rows.
 */
#include "image/JpegFile.h"

#include <jerror.h>

#include <cstring>
#include <new>

#include "foundation/SysUtil.h"
#include "image/JpegWriter.h"
#include "image/PackedDib.h"

namespace {

// Size of the staging buffer the global-block source refills; each fill copies at most this many
// bytes, so a 10000-byte block arrives as 4096, 4096 and 1808 bytes.
constexpr size_t kSourceBufferBytes = 4096;

// The error exit is replaced after jpeg_std_error fills in the standard handlers, so fatal library
// errors long-jump back through JpegErrorExit instead of taking the default exit.
void InstallErrorManager(jpeg_common_struct* cinfo, JpegErrorManager* err) {
    cinfo->err = jpeg_std_error(&err->pub);
    err->pub.error_exit = JpegErrorExit;
}

// pub must stay the first member: the library holds only &pub in cinfo->src, and the callbacks
// cast that pointer back to the whole manager.
struct GlobalSourceManager {
    jpeg_source_mgr pub;
    JpegGlobalSource* record;
    JOCTET* buffer;
    boolean startOfFile;
};

// Marks that no bytes have been delivered yet, so GlobalSrcFill can tell an empty block from one
// that ends early.
void GlobalSrcInit(j_decompress_ptr cinfo) {
    reinterpret_cast<GlobalSourceManager*>(cinfo->src)->startOfFile = TRUE;
}

// Refills the staging buffer from the block at record->position, locking the block only for the
// copy and advancing the position by the bytes taken.
boolean GlobalSrcFill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<GlobalSourceManager*>(cinfo->src);
    JpegGlobalSource* record = src->record;
    size_t count = 0;
    if (const auto* bytes = static_cast<const BYTE*>(GlobalLock(record->block))) {
        const size_t size = GlobalSize(record->block);
        const size_t position = static_cast<size_t>(record->position);
        if (position < size) {
            count = size - position < kSourceBufferBytes ? size - position : kSourceBufferBytes;
            std::memcpy(src->buffer, bytes + position, count);
            record->position = static_cast<int>(position + count);
        }
        GlobalUnlock(record->block);
    }
    // An empty block at the first fill is fatal: ERREXIT goes to the error exit and does not
    // return.
    if (count == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // The stream ended early: finish it with an End Of Image marker so the
        // decoder delivers what it has.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        count = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = count;
    src->startOfFile = FALSE;
    return TRUE;
}

// Skips count bytes by draining and refilling the buffer until the rest fits; with 100 bytes
// buffered, skipping 5000 drops those 100, then one full 4096-byte fill, and advances 804 bytes
// into the next fill.
void GlobalSrcSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        (*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

// Nothing to release here: the manager and its buffer live in the library's permanent pool, and
// the block stays with its caller.
void GlobalSrcTerm(j_decompress_ptr) {}

// Where decoded rows go. The sink learns the picture's size, then gives the place of
// each row (counted from the top), and undoes its work when decoding fails after that.
class JpegRowSink {
public:
    virtual ~JpegRowSink() = default;
    virtual J_COLOR_SPACE ColorSpace() const = 0;
    // Called once with the output size after it has passed Acceptable; returning false ends
    // decoding without calling Abandon.
    virtual bool Begin(UINT width, UINT height) = 0;
    virtual BYTE* Row(UINT top) = 0;
    // Called only when the error exit fires after Begin succeeded; it releases what Begin made.
    virtual void Abandon() = 0;
};

// Picture rows are refused before the library sizes anything for them: a progressive
// picture would otherwise have its whole coefficient store allocated first.
bool Acceptable(j_decompress_ptr cinfo) {
    // Only one-component grey or three-component YCbCr or RGB pictures pass, and the output size
    // checked here must already have been computed by jpeg_calc_output_dimensions.
    const J_COLOR_SPACE in = cinfo->jpeg_color_space;
    const bool kind = (in == JCS_GRAYSCALE && cinfo->num_components == 1) ||
                      ((in == JCS_YCbCr || in == JCS_RGB) && cinfo->num_components == 3);
    return kind && ImageSizeAcceptable(cinfo->output_width, cinfo->output_height);
}

// One decompression pass from a file or a global block; each output row goes straight
// to the place the sink gives for it, so the picture is held once.
bool DecompressInto(FILE* file, HGLOBAL block, JpegRowSink& sink) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    // The record starts at offset 0 of the block and is not used when reading from a file.
    JpegGlobalSource record{block, 0};
    // Volatile because it changes after setjmp and is read after the long jump; a non-volatile
    // local would have an indeterminate value there.
    volatile bool begun = false;
    InstallErrorManager(reinterpret_cast<jpeg_common_struct*>(&cinfo), &err);
    // Every library error after this point returns here: the decompressor is destroyed, and the
    // sink abandons its rows only if Begin had succeeded.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (begun) sink.Abandon();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    if (file)
        jpeg_stdio_src(&cinfo, file);
    else
        InstallGlobalJpegSource(&cinfo, &record);
    jpeg_read_header(&cinfo, TRUE);
    // The sink's colour space must be set before jpeg_calc_output_dimensions, which derives the
    // output size and component count from it, and before Acceptable and Begin read them.
    cinfo.out_color_space = sink.ColorSpace();
    jpeg_calc_output_dimensions(&cinfo);
    // On refusal the sink is not abandoned, since Begin either never ran or failed on its own.
    if (!Acceptable(&cinfo) || !sink.Begin(cinfo.output_width, cinfo.output_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    begun = true;
    jpeg_start_decompress(&cinfo);
    // Rows are requested by output_scanline, counted from the top, so the sink decides where each
    // one lands; a call that yields no row is treated as a premature end of data.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = sink.Row(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) ERREXIT(&cinfo, JERR_INPUT_EOF);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Packed, top-down RGB rows in one new[] block.
class PackedRgbSink : public JpegRowSink {
public:
    J_COLOR_SPACE ColorSpace() const override { return JCS_RGB; }
    bool Begin(UINT width, UINT height) override {
        // Rows are packed with no padding: a 5-pixel row takes 15 bytes.
        m_rowBytes = size_t{width} * 3;
        m_image = new (std::nothrow) BYTE[m_rowBytes * height];
        // The caller's width and height are written only once the buffer exists.
        if (!m_image) return false;
        *m_width = width;
        *m_height = height;
        return true;
    }
    BYTE* Row(UINT top) override { return m_image + m_rowBytes * top; }
    void Abandon() override {
        delete[] m_image;
        m_image = nullptr;
    }
    PackedRgbSink(UINT* width, UINT* height) : m_width(width), m_height(height) {}
    // Hands over the new[] buffer, which is null after Abandon.
    BYTE* Take() { return m_image; }

private:
    UINT* m_width;
    UINT* m_height;
    BYTE* m_image = nullptr;
    size_t m_rowBytes = 0;
};

// Returns a new[] buffer of packed top-down RGB rows, which the caller releases with delete[], or
// null.
BYTE* DecompressRows(FILE* file, HGLOBAL block, UINT* width, UINT* height) {
    PackedRgbSink sink(width, height);
    return DecompressInto(file, block, sink) ? sink.Take() : nullptr;
}

// PackedDib rows: bottom line first, B, G, R, padded to 4 bytes.
class DibSink : public JpegRowSink {
public:
    J_COLOR_SPACE ColorSpace() const override { return JCS_EXT_BGR; }
    // Maps picture row top to its bottom-up memory row: with height 4, top 0 lands in memory row 3
    // and top 3 in row 0.
    BYTE* Row(UINT top) override { return m_bits + m_stride * (m_height - 1 - top); }

protected:
    void Place(PackedDib* dib, UINT width, UINT height) {
        m_bits = dib->Bits();
        // Rows are padded to 4 bytes, so a 5-pixel row takes 16 bytes in the DIB though the
        // decoder writes only 15.
        m_stride = static_cast<size_t>(DibRowBytes(width, 24));
        m_height = height;
    }

private:
    BYTE* m_bits = nullptr;
    size_t m_stride = 0;
    UINT m_height = 0;
};

// Into a caller's PackedDib of the picture's size, or a new one.
class BlockDibSink : public DibSink {
public:
    explicit BlockDibSink(PackedDib* block) : m_dib(block) {}
    bool Begin(UINT width, UINT height) override {
        // TakePackedDib yields the DIB to fill from the caller's block and the picture size and
        // sets m_owned, which Abandon passes back to DropPackedDib.
        m_dib = TakePackedDib(m_dib, static_cast<int>(width), static_cast<int>(height), &m_owned);
        if (m_dib) Place(m_dib, width, height);
        return m_dib != nullptr;
    }
    void Abandon() override { m_dib = DropPackedDib(m_dib, m_owned); }
    PackedDib* Take() { return m_dib; }

private:
    PackedDib* m_dib;
    bool m_owned = false;
};

// Into a new movable global block holding a PackedDib.
class GlobalDibSink : public DibSink {
public:
    bool Begin(UINT width, UINT height) override {
        const size_t bytes = sizeof(BITMAPINFOHEADER) + DibRowBytes(width, 24) * height;
        // GMEM_ZEROINIT leaves the row padding zero, as the decoder writes only pixel bytes; a
        // failed allocation shows up as a null lock.
        m_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        // The block stays locked from here until Take or Abandon, because rows are written through
        // this pointer while decoding runs.
        auto* dib = static_cast<PackedDib*>(GlobalLock(m_block));
        if (!dib) return false;
        dib->bmiHeader = MakeBitmapInfoHeader24(static_cast<int>(width), static_cast<int>(height));
        Place(dib, width, height);
        return true;
    }
    void Abandon() override {
        GlobalUnlock(m_block);
        m_block = GlobalFree(m_block);
    }
    // Unlocks before handing the block over, so the caller receives it with no lock held.
    HGLOBAL Take() {
        GlobalUnlock(m_block);
        return m_block;
    }

private:
    HGLOBAL m_block = nullptr;
};

}  // namespace

// Colour data goes out as packed RGB rows; otherwise each pixel becomes one luma byte weighted
// 0.299, 0.587 and 0.114 on bytes 0, 1 and 2 and truncated, so (255, 0, 0) gives 76.
BOOL WriteJpegFile(const wchar_t* path, const BYTE* data, UINT width, UINT height, BOOL colour,
                   int quality) {
    if (!data || !ImageSizeAcceptable(width, height)) return FALSE;
    CJpegWriter writer;
    const auto w = static_cast<ptrdiff_t>(width);
    if (colour) return writer.Write(path, data, 3 * w, width, height, JCS_RGB, 3, quality);
    const size_t pixels = size_t{width} * height;
    BYTE* grey = new (std::nothrow) BYTE[pixels];
    if (!grey) return FALSE;
    for (size_t i = 0; i < pixels; ++i) {
        const BYTE* p = data + 3 * i;
        grey[i] = static_cast<BYTE>(static_cast<int>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]));
    }
    const BOOL ok = writer.Write(path, grey, w, width, height, JCS_GRAYSCALE, 1, quality);
    delete[] grey;
    return ok;
}

// Width and height are zeroed first, so a file that cannot be opened reports a zero size.
BYTE* ReadJpegFile(const wchar_t* path, UINT* width, UINT* height) {
    *width = *height = 0;
    FILE* file = OpenFileWide(path, "rb");
    if (!file) return nullptr;
    BYTE* image = DecompressRows(file, nullptr, width, height);
    std::fclose(file);
    return image;
}

BYTE* ReadJpegGlobal(HGLOBAL block, UINT* width, UINT* height) {
    *width = *height = 0;
    if (!block) return nullptr;
    return DecompressRows(nullptr, block, width, height);
}

// The file is closed whether or not decoding succeeded; on success the DIB the sink filled is
// returned.
PackedDib* ReadJpegFileDib(const wchar_t* path, PackedDib* block) {
    FILE* file = OpenFileWide(path, "rb");
    if (!file) return nullptr;
    BlockDibSink sink(block);
    const bool decoded = DecompressInto(file, nullptr, sink);
    std::fclose(file);
    return decoded ? sink.Take() : nullptr;
}

PackedDib* ReadJpegGlobalDib(HGLOBAL jpeg, PackedDib* block) {
    BlockDibSink sink(block);
    return jpeg && DecompressInto(nullptr, jpeg, sink) ? sink.Take() : nullptr;
}

// Returns an unlocked movable block holding a header and bottom-up 24-bit rows, or null.
HGLOBAL ReadJpegGlobalToGlobalDib(HGLOBAL jpeg) {
    GlobalDibSink sink;
    return jpeg && DecompressInto(nullptr, jpeg, sink) ? sink.Take() : nullptr;
}

// Swaps bytes 0 and 2 of each 3-byte pixel, turning RGB into BGR and back; rows must be packed
// with no padding.
BOOL SwapRedBlue(BYTE* data, UINT width, UINT height) {
    if (!data) return FALSE;
    const size_t pixels = size_t{width} * height;
    for (size_t i = 0; i < pixels; ++i) {
        BYTE* p = data + 3 * i;
        const BYTE t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
    return TRUE;
}

// Swaps row i with row rows-1-i through two scratch rows; with 5 rows the loop runs 3 times and
// the middle row is copied back onto itself.
BOOL FlipRowsVertical(BYTE* data, UINT rowBytes, UINT rows) {
    if (!data) return FALSE;
    BYTE* upper = new (std::nothrow) BYTE[size_t{rowBytes} + 1];
    BYTE* lower = new (std::nothrow) BYTE[size_t{rowBytes} + 1];
    if (!upper || !lower) {
        delete[] upper;
        delete[] lower;
        return FALSE;
    }
    for (UINT i = 0; i < ((rows + 1) >> 1); ++i) {
        BYTE* a = data + size_t{i} * rowBytes;
        BYTE* b = data + size_t{rows - 1 - i} * rowBytes;
        std::memcpy(upper, a, rowBytes);
        std::memcpy(lower, b, rowBytes);
        std::memcpy(a, lower, rowBytes);
        std::memcpy(b, upper, rowBytes);
    }
    delete[] upper;
    delete[] lower;
    return TRUE;
}

// Copies width*3 bytes from each stride-spaced row into a packed new[] buffer, dropping the
// padding.
BYTE* UnpadRows(const BYTE* data, UINT width, UINT stride, UINT height) {
    if (!data) return nullptr;
    const size_t rowBytes = size_t{width} * 3;
    BYTE* packed = new (std::nothrow) BYTE[rowBytes * height + 1];
    if (!packed) return nullptr;
    for (UINT r = 0; r < height; ++r)
        std::memcpy(packed + r * rowBytes, data + size_t{r} * stride, rowBytes);
    return packed;
}

BYTE* PadRowsToDword(const BYTE* data, UINT width, UINT height, UINT* stride) {
    if (!data) return nullptr;
    const size_t rowBytes = size_t{width} * 3;
    // Rounds each row up to a 4-byte multiple: width 5 gives (120 + 31) >> 5 = 4 words, so 16
    // bytes.
    const size_t padded = ((size_t{width} * 24 + 31) >> 5) << 2;
    BYTE* rows = new (std::nothrow) BYTE[padded * height + 1];
    if (!rows) return nullptr;
    for (UINT r = 0; r < height; ++r) std::memcpy(rows + r * padded, data + r * rowBytes, rowBytes);
    *stride = static_cast<UINT>(padded);
    return rows;
}

// Writes one decoded RGB row into packed row rowIndex of image; GrayRowToRgb below does the same,
// repeating each grey byte into all three channels.
void CopyRgbRow(const BYTE* row, int width, BYTE* image, int rowIndex) {
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    std::memcpy(image + rowBytes * rowIndex, row, rowBytes);
}

void GrayRowToRgb(const BYTE* row, int width, BYTE* image, int rowIndex) {
    BYTE* out = image + static_cast<size_t>(width) * 3 * rowIndex;
    for (int x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = row[x];
}

// Never returns: it long-jumps to the setjmp of the code that installed the error manager, as the
// library requires of an error exit.
void JpegErrorExit(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void InstallGlobalJpegSource(j_decompress_ptr cinfo, JpegGlobalSource* source) {
    // The manager and its buffer are made in the permanent pool once per decompressor, so a
    // repeated install reuses them and only rebinds the callbacks and the record.
    if (!cinfo->src) {
        auto* manager = static_cast<GlobalSourceManager*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(GlobalSourceManager)));
        manager->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBufferBytes));
        cinfo->src = &manager->pub;
    }
    auto* manager = reinterpret_cast<GlobalSourceManager*>(cinfo->src);
    manager->pub.init_source = GlobalSrcInit;
    manager->pub.fill_input_buffer = GlobalSrcFill;
    manager->pub.skip_input_data = GlobalSrcSkip;
    manager->pub.resync_to_restart = jpeg_resync_to_restart;
    manager->pub.term_source = GlobalSrcTerm;
    manager->record = source;
    // An empty buffer makes the library call GlobalSrcFill on its first read.
    manager->pub.bytes_in_buffer = 0;
    manager->pub.next_input_byte = nullptr;
}
