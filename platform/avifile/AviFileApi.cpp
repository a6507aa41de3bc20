// The library's calls: argument checks, then the handle's own operation.
#include <atomic>
#include <cstring>

#include "platform/avifile/AviFile.h"
#include "platform/avifile/AviFrameDecoder.h"
#include "platform/avifile/AviReadFile.h"

namespace {
// Counts init calls less exit calls; atomic so threads may pair the calls independently.
std::atomic<int> g_initCount{0};
}

void AVIFileInit() {
    ++g_initCount;
}
void AVIFileExit() {
    --g_initCount;
}

HRESULT AVIFileOpenW(PAVIFILE* file, const wchar_t* path, UINT mode, void* handler) {
    // The output pointer is checked and then cleared, so every later failure returns with *file
    // null.
    if (!file) return AVIERR_BADPARAM;
    *file = nullptr;
    // A handler argument is refused; only the built-in reader and writer are used.
    if (!path || handler) return AVIERR_BADPARAM;
    // Any create, write or read-write bit selects the writing side; everything else, share flags
    // included, opens for reading, so mode 0x0020 reads.
    if (mode & (OF_CREATE | OF_WRITE | OF_READWRITE))
        return AviOpenFileForWriting(file, path, mode);
    return AviOpenFileForReading(file, path);
}

HRESULT AVIFileInfoW(PAVIFILE file, AVIFILEINFOW* info, LONG size) {
    // A null handle gives AVIERR_BADHANDLE before the parameters are checked.
    if (!file) return AVIERR_BADHANDLE;
    if (!info || size < 0) return AVIERR_BADPARAM;
    return file->Info(info, size);
}

HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD fccType, LONG param) {
    // The output is checked and cleared before the handle, so a null file still leaves *stream
    // null.
    if (!stream) return AVIERR_BADPARAM;
    *stream = nullptr;
    if (!file) return AVIERR_BADHANDLE;
    return file->GetStream(stream, fccType, param);
}

HRESULT AVIFileCreateStreamW(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOW* info) {
    if (!stream) return AVIERR_BADPARAM;
    *stream = nullptr;
    if (!file) return AVIERR_BADHANDLE;
    if (!info) return AVIERR_BADPARAM;
    return file->CreateStream(stream, info);
}

DWORD AVIFileRelease(PAVIFILE file) {
    // A null handle reports zero references left.
    return file ? file->Release() : 0;
}

HRESULT AVIStreamInfoW(PAVISTREAM stream, AVISTREAMINFOW* info, LONG size) {
    if (!stream) return AVIERR_BADHANDLE;
    if (!info || size < 0) return AVIERR_BADPARAM;
    return stream->Info(info, size);
}

HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG pos, void* format, LONG* size) {
    if (!stream) return AVIERR_BADHANDLE;
    // size is required; a null format asks only for the size of the format block.
    if (!size) return AVIERR_BADPARAM;
    return stream->ReadFormat(pos, format, size);
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG pos, const void* format, LONG size) {
    if (!stream) return AVIERR_BADHANDLE;
    // A format write needs a non-null block of at least one byte.
    if (!format || size <= 0) return AVIERR_BADPARAM;
    return stream->SetFormat(pos, format, size);
}

HRESULT AVIStreamRead(PAVISTREAM stream, LONG start, LONG samples, void* buffer, LONG bufferBytes,
                      LONG* bytes, LONG* samplesRead) {
    if (!stream) return AVIERR_BADHANDLE;
    // A null buffer is allowed only with zero bufferBytes, the size-query form.
    if (bufferBytes < 0 || (buffer == nullptr && bufferBytes != 0)) return AVIERR_BADPARAM;
    // The stream fills locals, so the caller's count pointers may be null; they are copied only
    // afterwards.
    LONG b = 0;
    LONG s = 0;
    const HRESULT hr = stream->Read(start, samples, buffer, bufferBytes, &b, &s);
    if (bytes) *bytes = b;
    if (samplesRead) *samplesRead = s;
    return hr;
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer, LONG bytes,
                       DWORD flags, LONG* samplesWritten, LONG* bytesWritten) {
    if (!stream) return AVIERR_BADHANDLE;
    // As with reads, a null buffer is allowed only with zero bytes.
    if (bytes < 0 || (buffer == nullptr && bytes != 0)) return AVIERR_BADPARAM;
    LONG s = 0;
    LONG b = 0;
    const HRESULT hr = stream->Write(start, samples, buffer, bytes, flags, &s, &b);
    if (samplesWritten) *samplesWritten = s;
    if (bytesWritten) *bytesWritten = b;
    return hr;
}

HRESULT AVIStreamCopySample(PAVISTREAM from, LONG pos, PAVISTREAM to, DWORD flags, LONG* bytes) {
    // *bytes is zeroed first so it stays 0 on every failure.
    if (bytes) *bytes = 0;
    if (!from || !to) return AVIERR_BADHANDLE;
    int fd = -1;
    uint64_t offset = 0;
    LONG size = 0;
    // The source gives the sample's file, offset and size; a stream that cannot returns its error
    // and nothing is written.
    if (const HRESULT hr = from->Locate(pos, &fd, &offset, &size); hr != AVIERR_OK) return hr;
    const HRESULT hr = to->WriteFrom(1, fd, offset, size, flags);
    // The size is reported only after the destination appended the chunk.
    if (bytes && hr == AVIERR_OK) *bytes = size;
    return hr;
}

LONG AVIStreamFindSample(PAVISTREAM stream, LONG pos, LONG flags) {
    // A null stream gives -1, the same as not found.
    return stream ? stream->FindSample(pos, flags) : -1;
}

LONG AVIStreamStart(PAVISTREAM stream) {
    return stream ? stream->Start() : -1;
}
LONG AVIStreamLength(PAVISTREAM stream) {
    return stream ? stream->Length() : -1;
}
DWORD AVIStreamRelease(PAVISTREAM stream) {
    return stream ? stream->Release() : 0;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted) {
    // Any requested output format is refused, so only the default 24-bit decoder opens.
    if (!stream || wanted) return nullptr;
    return OpenFrameDecoder(stream);
}

void* AVIStreamGetFrame(PGETFRAME getFrame, LONG pos) {
    return getFrame ? getFrame->GetFrame(pos) : nullptr;
}

HRESULT AVIStreamGetFrameClose(PGETFRAME getFrame) {
    if (!getFrame) return AVIERR_BADHANDLE;
    // Drops the caller's reference; the decoder is deleted when none remain.
    getFrame->Release();
    return AVIERR_OK;
}
