#pragma once
// Pictures that arrive in other programs' encodings (a QImage, a BMP file, a PNG, anything
// Qt reads) turned into the packed DIB the core validates and writes.
#include <string>
#include <string_view>

class QImage;

namespace capsmith {

class Dib;

// The picture as a packed DIB: BITMAPINFOHEADER (40 bytes), colour table, rows bottom-up,
// each padded to 4 bytes. Depths: Mono/MonoLSB 1 bit with 2 colours, Indexed8 8 bits with
// its own table, Grayscale8 8 bits with a grey ramp, RGB888/BGR888 24 bits, everything else
// 32 bits BI_RGB (un-premultiplied; the fourth byte holds the alpha where the image has an
// alpha channel and 0 otherwise, as BI_RGB wants). Empty for a null image or one whose
// rows would not fit the header's 32-bit size.
std::string QImageToPackedDib(const QImage& image);

// A BMP file's packed DIB: the 14-byte BITMAPFILEHEADER removed, and any gap between the
// colour table and the rows that bfOffBits leaves. False (packed untouched) when the file
// is not an uncompressed BMP with a 40-byte or later header whose offsets add up: those
// are left to a full decoder.
bool BmpFileToPackedDib(std::string_view file, std::string& packed);

// An encoded picture as a packed DIB: a BMP kept at its own depth where it can be cut as
// above, otherwise decoded by Qt (PNG, JPEG, GIF, RLE BMP, ...). formatHint is Qt's format
// name ("png", "bmp") or null to guess from the bytes. Empty when nothing can read it, or
// when its header already says it is beyond the pictures the program takes (a side over
// 65535 pixels, more than 1 GiB of pixel rows), with the reason in *why.
std::string EncodedImageToPackedDib(std::string_view data, const char* formatHint = nullptr,
                                    std::string* why = nullptr);
// The same, taking the bytes over: a BMP file becomes its DIB where it lies, without a
// second copy. A 32-bit picture is decoded straight into the DIB's rows either way, so a
// picture of P pixel bytes costs about P, not 2 P.
std::string ConsumeEncodedImage(std::string&& data, const char* formatHint = nullptr,
                                std::string* why = nullptr);

// The top left corner of a picture, at most width x height pixels, as Qt reads it: for a
// window that can show only that much, without converting the whole picture. Null when
// Qt cannot read it.
QImage DibCornerToQImage(const Dib& picture, int width, int height);

}  // namespace capsmith
