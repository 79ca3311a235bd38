/*
 * Converts byte strings to Qt strings and back so that any byte string survives the round trip.
 * FromNative() decodes each sequence that SequenceLength() accepts and escapes other bytes one by
 * one; Native() undoes both. Escapes cannot be confused with decoded text, because
 * SequenceLength() rejects encoded surrogates.
 */
#include "ui/TextBridge.h"

#include <cstdint>

namespace velmora {

namespace {

// Bytes below 0x80 are valid by themselves, so only the upper half needs escapes: 0xE9 becomes
// U+DCE9.
constexpr char16_t kEscapeBase = 0xDC00;  // escaped bytes are 0x80 ... 0xFF above it

// The length of the valid UTF-8 sequence at text[i], or 0 when the bytes there are not one
// (overlong forms, encoded surrogates and values above U+10FFFF are not).
size_t SequenceLength(const std::string& text, size_t i, char32_t& value) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    value = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop, so a sequence cut off by the end of the text is not read past it.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: E3 81 82 gives 0x3, 0xC1, then 0x3042.
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // min catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800, so all three bytes end up
  // escaped.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

QString FromNative(const std::string& text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (size_t i = 0; i < text.size();) {
    char32_t value = 0;
    const size_t length = SequenceLength(text, i, value);
    if (length == 0) {
      out += QChar(static_cast<char16_t>(kEscapeBase + static_cast<uint8_t>(text[i])));
      // Steps over one byte only, so valid text right after a broken lead byte is still decoded.
      ++i;
      continue;
    }
    if (value >= 0x10000) {
      out += QChar(QChar::highSurrogate(value));
      out += QChar(QChar::lowSurrogate(value));
    } else {
      out += QChar(static_cast<char16_t>(value));
    }
    i += length;
  }
  return out;
}

std::string Native(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    // Pairs have to be tested before escapes, since a low half can lie in the escape range:
    // U+1F480 is D83D DC80, and its second unit alone would turn into byte 0x80.
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
        QChar::isLowSurrogate(text[i + 1].unicode())) {
      AppendUtf8(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
      ++i;
    } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
      out += static_cast<char>(unit - kEscapeBase);
    } else if (QChar::isSurrogate(unit)) {
      AppendUtf8(out, 0xFFFD);  // a stray half of a pair stands for nothing
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace velmora
