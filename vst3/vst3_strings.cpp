/*
 * Converts between the suite's UTF-8 std::string text and the fixed-capacity UTF-16 and char
 * fields of the VST 3 structs, and prints a Uid as 32 hex digits. copyUtf16 decodes UTF-8 with
 * nextCodePoint and writes UTF-16, while toUtf8 works the other way through appendUtf8. Given a
 * non-null field and a nonzero capacity, each copy writes a terminator within capacity. Malformed
 * input becomes U+FFFD instead of an error. uidText undoes makeUid's byte order, so an ID prints
 * as its four words on either platform.
 */
#include "vst3/vst3_strings.h"

#include <algorithm>

namespace vst3 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point starting at text[at], moving `at` past it; malformed bytes
// read as one replacement character each.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The caller keeps `at` below text.size(); this first read is not checked.
    const unsigned char lead = byte(at++);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t point = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        point = lead & 0x07;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < extra; ++i) {
        // A continuation byte missing at the end of the text, or one not of the form 10xxxxxx,
        // ends the sequence. The bytes read so far become one replacement character.
        if (at >= text.size() || (byte(at) & 0xC0) != 0x80) return kReplacement;
        point = point << 6 | (byte(at++) & 0x3F);
    }
    return point;
}

void appendUtf8(std::string& text, char32_t point) {
    if (point < 0x80) {
        text += static_cast<char>(point);
    } else if (point < 0x800) {
        text += static_cast<char>(0xC0 | point >> 6);
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        text += static_cast<char>(0xE0 | point >> 12);
        text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | point >> 18);
        text += static_cast<char>(0x80 | (point >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    }
}

}  // namespace

void copyUtf16(std::string_view text, char16* field, std::size_t capacity) {
    if (field == nullptr || capacity == 0) return;
    std::size_t written = 0;
    // `written + 1 < capacity` keeps one slot free for the terminator written after the loop.
    for (std::size_t at = 0; at < text.size() && written + 1 < capacity;) {
        char32_t point = nextCodePoint(text, at);
        if (point >= 0x10000 && point <= 0x10FFFF) {
            // With capacity 128 and written 126, two units would leave no room for the terminator,
            // since 126 + 2 ≥ 128.
            if (written + 2 >= capacity) break;  // a pair does not fit: the text is cut before it
            point -= 0x10000;
            field[written++] = static_cast<char16>(0xD800 + (point >> 10));
            field[written++] = static_cast<char16>(0xDC00 + (point & 0x3FF));
            continue;
        }
        // Surrogate values and points above 0x10FFFF, which a four-byte lead can produce, are
        // written as U+FFFD.
        const bool valid = point < 0xD800 || (point > 0xDFFF && point < 0x10000);
        field[written++] = static_cast<char16>(valid ? point : kReplacement);
    }
    field[written] = 0;
}

void copyAscii(std::string_view text, char* field, std::size_t capacity) {
    if (field == nullptr || capacity == 0) return;
    // Stops at capacity - 1 so the terminator fits; for example, capacity 4 keeps "abc" of
    // "abcdef".
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), length, field);
    field[length] = '\0';
}

std::string toUtf8(const char16* text, std::size_t capacity) {
    std::string result;
    if (text == nullptr) return result;
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
        char32_t point = text[i];
        // A surrogate pair is one code point; a lone surrogate is replaced.
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < capacity && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (point >= 0xD800 && point <= 0xDFFF) {
            point = kReplacement;
        }
        appendUtf8(result, point);
    }
    return result;
}

std::string uidText(const Uid& uid) {
    const auto b = [&](std::size_t i) { return static_cast<uint32>(static_cast<unsigned char>(uid.bytes[i])); };
    const auto bigEndian = [&](std::size_t i) { return b(i) << 24 | b(i + 1) << 16 | b(i + 2) << 8 | b(i + 3); };
    // The first two words are rebuilt in the reverse of makeUid's COM order, the last two in
    // big-endian order, so makeUid(0x11223344, …) prints as "11223344…".
    const uint32 words[4] = {
        kComCompatible ? b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24 : bigEndian(0),
        kComCompatible ? b(4) << 16 | b(5) << 24 | b(6) | b(7) << 8 : bigEndian(4),
        bigEndian(8),
        bigEndian(12),
    };
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint32 word : words)
        for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(word >> shift) & 0xF];
    return text;
}

}  // namespace vst3
