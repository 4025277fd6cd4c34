#include "platform/qt/x11_compound_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>

namespace capsmith {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCsi = 0x9B;
constexpr unsigned char kStx = 0x02;

// A character set that G0 (the bytes 0x21-0x7E) or G1 (0xA0-0xFF) is switched to.
struct Charset {
  enum Kind { Ascii, JisRoman, JisKatakana, Latin1, Converted, Unknown } Type = Ascii;
  const char* From = nullptr;  // iconv's name, for Converted
  int Width = 1;               // bytes per character
  bool Prefix8F = false;       // JIS X 0212 in EUC-JP takes a lead byte
};

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

Charset Set94(unsigned char final) {
  switch (final) {
    case 'B':
      return {Charset::Ascii};
    case 'J':
      return {Charset::JisRoman};
    case 'I':
      return {Charset::JisKatakana};
    default:
      return {Charset::Unknown};
  }
}

Charset Set96(unsigned char final) {
  static const std::map<unsigned char, const char*> kSets = {
      {'B', "ISO-8859-2"},  {'C', "ISO-8859-3"},  {'D', "ISO-8859-4"},  {'F', "ISO-8859-7"},
      {'G', "ISO-8859-6"},  {'H', "ISO-8859-8"},  {'L', "ISO-8859-5"},  {'M', "ISO-8859-9"},
      {'T', "TIS-620"},     {'V', "ISO-8859-10"}, {'Y', "ISO-8859-13"}, {'_', "ISO-8859-14"},
      {'b', "ISO-8859-15"}, {'f', "ISO-8859-16"}};
  if (final == 'A') return {Charset::Latin1};
  const auto it = kSets.find(final);
  return it == kSets.end() ? Charset{Charset::Unknown} : Charset{Charset::Converted, it->second};
}

Charset Set94x94(unsigned char final) {
  switch (final) {
    case 'A':
      return {Charset::Converted, "EUC-CN", 2};  // GB 2312
    case 'B':
      return {Charset::Converted, "EUC-JP", 2};  // JIS X 0208
    case 'C':
      return {Charset::Converted, "EUC-KR", 2};  // KS C 5601
    case 'D':
      return {Charset::Converted, "EUC-JP", 2, true};  // JIS X 0212
    default:
      return {Charset::Unknown, nullptr, 2};
  }
}

// iconv's name for an extended segment's ("big5-0", "iso8859-14", "koi8-r").
std::string ExtendedName(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (name.rfind("iso8859-", 0) == 0) return "ISO-8859-" + name.substr(8);
  if (name.rfind("microsoft-", 0) == 0) return name.substr(10);
  if (name.size() > 2 && name.compare(name.size() - 2, 2, "-0") == 0) name.resize(name.size() - 2);
  if (name == "big5hkscs") return "BIG5-HKSCS";
  return name;
}

class Decoder {
 public:
  explicit Decoder(std::string_view in) : In_(in) { Out_.reserve(in.size() + in.size() / 2); }
  ~Decoder() {
    for (auto& [name, cd] : Converters_)
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  std::string Run() {
    while (At_ < In_.size()) {
      const unsigned char b = Byte(At_);
      if (b == kEsc) {
        Escape();
      } else if (b == kCsi) {
        SkipCsi();
      } else if ((b >= 0x21 && b <= 0x7E) || b >= 0xA0) {
        Characters(b >= 0xA0);
      } else {
        Out_ += static_cast<char>(b);  // space, tab, newline and other controls
        ++At_;
      }
    }
    return std::move(Out_);
  }

 private:
  unsigned char Byte(std::size_t i) const { return static_cast<unsigned char>(In_[i]); }

  void Escape() {
    std::size_t i = At_ + 1;
    std::string intermediate;
    while (i < In_.size() && Byte(i) >= 0x20 && Byte(i) <= 0x2F) intermediate += In_[i++];
    if (i >= In_.size()) {
      At_ = In_.size();
      return;
    }
    const unsigned char final = Byte(i++);
    At_ = i;
    if (intermediate == "(") {
      G0_ = Set94(final);
    } else if (intermediate == ")") {
      G1_ = Set94(final);
    } else if (intermediate == "-") {
      G1_ = Set96(final);
    } else if (intermediate == "$(" || (intermediate == "$" && final >= 'A' && final <= 'C')) {
      G0_ = Set94x94(final);
    } else if (intermediate == "$)") {
      G1_ = Set94x94(final);
    } else if (intermediate == "%" && final == 'G') {
      Utf8Segment();
    } else if (intermediate == "%/" && final >= '0' && final <= '4') {
      ExtendedSegment();
    }
    // Anything else (a revision mark, a set to G2/G3) carries no text of its own.
  }

  // UTF-8 as it stands, up to ESC % @.
  void Utf8Segment() {
    const std::size_t end = In_.find("\x1B%@", At_);
    const std::size_t stop = end == std::string_view::npos ? In_.size() : end;
    Out_.append(In_.substr(At_, stop - At_));
    At_ = end == std::string_view::npos ? In_.size() : end + 3;
  }

  // ESC % / F M L, then M L bytes: the set's name, STX, its text.
  void ExtendedSegment() {
    if (At_ + 2 > In_.size() || Byte(At_) < 0x80 || Byte(At_ + 1) < 0x80) {
      At_ = In_.size();
      return;
    }
    const std::size_t length = (Byte(At_) - 0x80u) * 0x80u + (Byte(At_ + 1) - 0x80u);
    At_ += 2;
    const std::string_view segment = In_.substr(At_, length);
    At_ += segment.size();
    const std::size_t stx = segment.find(static_cast<char>(kStx));
    if (stx == std::string_view::npos) return;
    Convert(ExtendedName(std::string(segment.substr(0, stx))), segment.substr(stx + 1), 1);
  }

  void SkipCsi() {
    std::size_t i = At_ + 1;
    while (i < In_.size() && Byte(i) >= 0x20 && Byte(i) <= 0x3F) ++i;
    At_ = i < In_.size() ? i + 1 : i;  // and the final byte
  }

  // A run of bytes of one half, decoded in the set that half is switched to.
  void Characters(bool right) {
    std::size_t end = At_;
    while (end < In_.size() && (right ? Byte(end) >= 0xA0 : Byte(end) >= 0x21 && Byte(end) <= 0x7E)) ++end;
    const std::string_view run = In_.substr(At_, end - At_);
    At_ = end;
    const Charset& set = right ? G1_ : G0_;
    switch (set.Type) {
      case Charset::Ascii:
        for (char c : run) Out_ += static_cast<char>(c & 0x7F);
        break;
      case Charset::JisRoman:
        for (char c : run) {
          const unsigned char b = static_cast<unsigned char>(c) & 0x7F;
          AppendUtf8(Out_, b == 0x5C ? 0xA5u : b == 0x7E ? 0x203Eu : b);
        }
        break;
      case Charset::JisKatakana:
        for (char c : run) {
          const unsigned b = static_cast<unsigned char>(c) & 0x7Fu;
          if (b >= 0x21 && b <= 0x5F)
            AppendUtf8(Out_, 0xFF61u + (b - 0x21u));
          else
            Out_ += kReplacement;
        }
        break;
      case Charset::Latin1:
        for (char c : run) AppendUtf8(Out_, static_cast<unsigned char>(c) | (right ? 0x80u : 0u));
        break;
      case Charset::Converted: {
        // Both halves of a set are handed to iconv in their right-half (EUC) form.
        std::string euc;
        euc.reserve(run.size() + (set.Prefix8F ? run.size() / 2 + 1 : 0));
        for (std::size_t i = 0; i < run.size(); ++i) {
          if (set.Prefix8F && i % 2 == 0) euc += '\x8F';
          euc += static_cast<char>(run[i] | '\x80');
        }
        Convert(set.From, euc, set.Width + (set.Prefix8F ? 1 : 0));
        break;
      }
      case Charset::Unknown:
        Out_.append(run);
        break;
    }
  }

  // Text in the named set, in UTF-8; unit is the size of one character, skipped as a
  // whole where it cannot be decoded. Without a converter the bytes go as they came.
  void Convert(const std::string& from, std::string_view text, int unit) {
    auto found = Converters_.find(from);
    if (found == Converters_.end())
      found = Converters_.emplace(from, iconv_open("UTF-8", from.c_str())).first;
    const iconv_t cd = found->second;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      Out_.append(text);
      return;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[4096];
    while (inLeft > 0) {
      char* out = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
      Out_.append(buffer, static_cast<std::size_t>(out - buffer));
      if (done != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) continue;
      Out_ += kReplacement;
      const std::size_t skip = std::min<std::size_t>(inLeft, static_cast<std::size_t>(unit));
      in += skip;
      inLeft -= skip;
    }
  }

  std::string_view In_;
  std::size_t At_ = 0;
  std::string Out_;
  Charset G0_{Charset::Ascii};
  Charset G1_{Charset::Latin1};
  std::map<std::string, iconv_t> Converters_;
};

}  // namespace

std::string CompoundTextToUtf8(std::string_view ctext) { return Decoder(ctext).Run(); }

}  // namespace capsmith
