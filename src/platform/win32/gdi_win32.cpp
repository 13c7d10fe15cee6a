/*
 * Wraps GDI handles so that each is deleted, released or deselected when its owner ends. FormFonts
 * builds a form's fonts once: the default face, plus one GdiFont for each distinct Font pointer in
 * the control table. For finds a control's font by that pointer. BackBuffer keeps a memory DC and
 * bitmap from one paint to the next and rebuilds them only when the requested size changes.
 */
#include "platform/win32/gdi_win32.h"

#include <algorithm>

namespace forms::win32 {
namespace {

// The layout was drawn for a 9-point face whose Chinese characters are 12 pixels wide and
// Latin ones 6 at 96 DPI; SimSun is that face on Simplified Chinese Windows.
constexpr Font kDefaultFont = {u"宋体", 9, kCharsetGb2312, kWeightNormal};

// Both constants reach CreateFontW unconverted, so they must equal the Windows values.
static_assert(kCharsetGb2312 == GB2312_CHARSET && kWeightNormal == FW_NORMAL);

}  // namespace

GdiFont::GdiFont(const Font& font, UINT dpi)
    : handle_(CreateFontW(-MulDiv(font.points, static_cast<int>(dpi), 72), 0, 0, 0, font.weight,
                          FALSE, FALSE, FALSE, static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                          reinterpret_cast<const wchar_t*>(font.face))) {}

GdiFont::~GdiFont() {
  if (handle_) {
    DeleteObject(handle_);
  }
}

FormFonts::FormFonts(std::span<const ControlSpec> controls, UINT dpi)
    : default_(kDefaultFont, dpi) {
  for (const ControlSpec& c : controls) {
    // Fonts are told apart by address, so two equal Font values at different addresses get two GDI
    // fonts. A control with a null font gets none of its own.
    if (c.font &&
        std::none_of(own_.begin(), own_.end(), [&](const auto& f) { return f.first == c.font; })) {
      own_.emplace_back(c.font, GdiFont(*c.font, dpi));
    }
  }
}

HFONT FormFonts::For(const ControlSpec& c) const {
  for (const auto& [font, gdi] : own_) {
    if (font == c.font) {
      return gdi.get();
    }
  }
  // This covers a null c.font and any font not in the table given to the constructor.
  return default_.get();
}

HDC BackBuffer::Prepare(HDC target, int width, int height) {
  // Only a size change or an earlier failure forces new GDI objects.
  if (dc_ && width == width_ && height == height_) {
    return dc_;
  }
  Release();
  dc_ = CreateCompatibleDC(target);
  bitmap_ = dc_ ? CreateCompatibleBitmap(target, width, height) : nullptr;
  // Releasing on failure leaves every member null and the size at 0, so the next Prepare tries
  // again from scratch.
  if (!bitmap_) {
    Release();
    return nullptr;
  }
  // The bitmap that starts out selected is kept so that Release can put it back before the new
  // bitmap is deleted.
  previous_ = SelectObject(dc_, bitmap_);
  width_ = width;
  height_ = height;
  return dc_;
}

void BackBuffer::Release() {
  if (dc_ && previous_) {
    // GDI will not delete a bitmap that is still selected into a DC.
    SelectObject(dc_, previous_);
  }
  if (bitmap_) {
    DeleteObject(bitmap_);
  }
  if (dc_) {
    DeleteDC(dc_);
  }
  dc_ = nullptr;
  bitmap_ = nullptr;
  previous_ = nullptr;
  width_ = height_ = 0;
}

}  // namespace forms::win32
