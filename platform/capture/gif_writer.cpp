/*
 * Turns a series of timed pictures into one looping GIF through giflib, whose bytes come back
 * through WriteBytes to the output file. A frame's delay is stored ahead of its pixels but is
 * known only when the next change or the end arrives, so one frame is held back as pending. Start
 * holds the first picture, AddFrame writes the held one and holds the new, and Finish writes the
 * last; they must be called in that order. New pictures are compared with shown_, the screen as
 * the pending frame leaves it.
 */
#include "platform/capture/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace host {
namespace {

bool SamePalette(const uint8_t a[256][3], const uint8_t b[256][3]) {
    return std::equal(&a[0][0], &a[0][0] + 256 * 3, &b[0][0]);
}

// The caller owns the result and frees it with GifFreeMapObject.
ColorMapObject* ColourTable(const uint8_t palette[256][3]) {
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
    return GifMakeMapObject(256, colours);
}

// An index no pixel uses, to mark pixels left as they were; -1 if all are used.
int UnusedIndex(const IndexedPicture& picture) {
    bool used[256] = {};
    for (uint8_t index : picture.pixels) used[index] = true;
    for (int i = 255; i >= 0; --i)
        if (!used[i]) return i;
    return -1;
}

// The NETSCAPE2.0 block: repeat forever.
bool PutLoopForever(GifFileType* gif) {
    static const GifByteType kName[] = "NETSCAPE2.0";
    static const GifByteType kForever[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, kName) == GIF_OK && EGifPutExtensionBlock(gif, 3, kForever) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

}  // namespace

GifWriter::Rectangle GifWriter::ChangedRectangle(const IndexedPicture& before, const IndexedPicture& after) {
    int left = after.width, top = after.height, right = 0, bottom = 0;  // right and bottom exclusive
    for (int y = 0; y < after.height; ++y) {
        const uint8_t* old_row = before.pixels.data() + size_t(y) * after.width;
        const uint8_t* new_row = after.pixels.data() + size_t(y) * after.width;
        if (std::memcmp(old_row, new_row, size_t(after.width)) == 0) continue;
        // The rows differ somewhere, or the check above would have skipped them, so both scans
        // stop inside the row. Changes in columns 5 and 9 give 5 and 10.
        int row_left = 0, row_right = after.width;
        while (old_row[row_left] == new_row[row_left]) ++row_left;
        while (old_row[row_right - 1] == new_row[row_right - 1]) --row_right;
        left = std::min(left, row_left);
        right = std::max(right, row_right);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (right == 0) return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}

// giflib takes a return other than count as a failed write. After the first failure nothing more
// is written, which keeps the original reason for Fail to report.
int GifWriter::WriteBytes(GifFileType* gif, const unsigned char* bytes, int count) {
    GifWriter* writer = static_cast<GifWriter*>(gif->UserData);
    if (!writer->write_error_.empty()) return 0;
    return writer->output_->Write(bytes, size_t(count), &writer->write_error_) ? count : 0;
}

// Only a GIF that Finish did not close is closed here. Closing can still write through WriteBytes,
// so the output must outlive the writer in that case.
GifWriter::~GifWriter() {
    if (gif_) EGifCloseFile(gif_, nullptr);
}

bool GifWriter::Fail(std::string* error) {
    *error = !write_error_.empty() ? write_error_ : output_->Reason(EIO);
    return false;
}

bool GifWriter::Start(OutputFile* output, const IndexedPicture& first, std::string* error) {
    output_ = output;
    int status = 0;
    gif_ = EGifOpen(this, WriteBytes, &status);
    if (!gif_) return Fail(error);
    EGifSetGifVersion(gif_, true);
    std::copy(&first.palette[0][0], &first.palette[0][0] + 256 * 3, &global_palette_[0][0]);
    ColorMapObject* table = ColourTable(first.palette);
    const bool put = EGifPutScreenDesc(gif_, first.width, first.height, 8, 0, table) == GIF_OK;
    // giflib has made its own copy of the table, so this one is freed before the result is checked
    // and a failure does not leak it.
    GifFreeMapObject(table);
    if (!put || !PutLoopForever(gif_)) return Fail(error);
    shown_ = first;
    pending_ = {0, 0, first.width, first.height};
    pending_pixels_ = first.pixels;
    pending_transparent_ = -1;
    pending_own_palette_ = false;
    pending_start_ = 0;
    has_pending_ = true;
    return true;
}

bool GifWriter::WritePending(int64_t until, std::string* error) {
    GraphicsControlBlock control = {};
    // The drawn picture stays in place, which later frames rely on for their transparent pixels
    // and for what lies outside their rectangle.
    control.DisposalMode = DISPOSE_DO_NOT;
    // If pictures start at 0, 1 and 3 and the second changes nothing, the first gets a delay of 3.
    // The format has 16 bits for it, hence the cap.
    control.DelayTime = int(std::min<int64_t>(until - pending_start_, 65535));
    control.TransparentColor = pending_transparent_ >= 0 ? pending_transparent_ : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) return Fail(error);
    ColorMapObject* table = pending_own_palette_ ? ColourTable(shown_.palette) : nullptr;
    const bool put =
        EGifPutImageDesc(gif_, pending_.left, pending_.top, pending_.width, pending_.height, false, table) == GIF_OK;
    if (table) GifFreeMapObject(table);
    if (!put) return Fail(error);
    for (int y = 0; y < pending_.height; ++y) {
        GifPixelType* row = pending_pixels_.data() + size_t(y) * pending_.width;
        if (EGifPutLine(gif_, row, pending_.width) != GIF_OK) return Fail(error);
    }
    has_pending_ = false;
    ++frames_;
    return true;
}

bool GifWriter::AddFrame(const IndexedPicture& picture, int64_t start, std::string* error) {
    Rectangle changed;
    int transparent = -1;
    const bool same_palette = SamePalette(picture.palette, shown_.palette);
    if (!same_palette) {
        // Every colour may look different now.
        changed = {0, 0, picture.width, picture.height};
    } else {
        changed = ChangedRectangle(shown_, picture);
        if (changed.width == 0) return true;  // nothing new: the shown frame lasts longer
        transparent = UnusedIndex(picture);
    }
    // Has to come before the lines below overwrite pending_pixels_ and shown_, because this call
    // still reads the held frame's pixels and palette from them.
    if (has_pending_ && !WritePending(start, error)) return false;
    // Pixels that stay as they were become transparent: long runs of one
    // index, which the LZW coder packs tightly.
    pending_pixels_.resize(size_t(changed.width) * changed.height);
    for (int y = 0; y < changed.height; ++y) {
        const size_t from = size_t(changed.top + y) * picture.width + changed.left;
        uint8_t* row = pending_pixels_.data() + size_t(y) * changed.width;
        for (int x = 0; x < changed.width; ++x) {
            const uint8_t now = picture.pixels[from + x];
            row[x] = transparent >= 0 && shown_.pixels[from + x] == now ? uint8_t(transparent) : now;
        }
    }
    pending_transparent_ = transparent;
    shown_ = picture;
    pending_ = changed;
    // Compared with the GIF's palette, not the last picture's: a return to the first palette needs
    // no table of its own, while a different one is stored again with each frame that uses it.
    pending_own_palette_ = !SamePalette(picture.palette, global_palette_);
    pending_start_ = start;
    has_pending_ = true;
    return true;
}

bool GifWriter::Finish(int64_t end, std::string* error) {
    if (has_pending_ && !WritePending(end, error)) return false;
    int status = 0;
    const int closed = EGifCloseFile(gif_, &status);
    // Cleared before the result is checked, so that the destructor does not close the GIF again
    // after a failure.
    gif_ = nullptr;
    if (closed != GIF_OK) return Fail(error);
    return true;
}

}  // namespace host
