#pragma once

// Builds small baseline JPEG files for the decoder's tests: header segments one by one,
// and a baseline entropy coder that writes given (already quantised) coefficient blocks
// with the usual Huffman tables, optional restart markers and fill bytes.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace glintwell::test {

using Bytes = std::vector<std::uint8_t>;

Bytes& operator+=(Bytes& a, const Bytes& b);
Bytes operator+(Bytes a, const Bytes& b);

struct HuffTable {
    std::uint8_t cls = 0; // 0 DC, 1 AC
    std::uint8_t id = 0;
    std::array<std::uint8_t, 16> counts{};
    std::vector<std::uint8_t> symbols;
};

// The tables of the JPEG standard's example (luma: id 0, chroma: id 1).
HuffTable StdDcLuma();
HuffTable StdAcLuma();
HuffTable StdDcChroma();
HuffTable StdAcChroma();

Bytes Soi();
Bytes Eoi();
Bytes Segment(std::uint8_t code, const Bytes& payload); // 0xFF, code, length, payload
Bytes HuffBody(const HuffTable& t);                     // class/id, 16 counts, symbols
Bytes QuantBody(std::uint8_t id, std::uint8_t value);   // a flat 8-bit table
Bytes QuantBody(std::uint8_t id, const std::array<std::uint8_t, 64>& zigzag);
Bytes Dri(std::uint16_t interval);

struct ComponentSpec {
    std::uint8_t id = 1;
    std::uint8_t h = 1, v = 1;   // sampling factors
    std::uint8_t tq = 0;         // quantisation table
    std::uint8_t td = 0, ta = 0; // DC and AC table of the scan entry
};

// Quantised coefficients (zig-zag order) of block (bx, by) of component c.
using CoefFn = std::function<void(int c, int bx, int by, std::int16_t* zz)>;

struct JpegSpec {
    std::uint16_t width = 8, height = 8;
    std::vector<ComponentSpec> comps = {ComponentSpec{}};
    std::array<std::uint8_t, 3> quant = {8, 8, 8}; // flat tables 0, 1, 2
    std::uint16_t dri = 0;       // restart interval written to the header (0: no segment)
    std::uint32_t rst_every = 0; // restart markers in the data every so many MCUs (0: dri)
    int rst_fill = 0;            // extra 0xFF fill bytes before each restart marker
    CoefFn coefs;                // default: all zero
    std::vector<HuffTable> dht;  // tables written to the header (default: the standard four;
                                 // the data is always coded with those)
};

Bytes Sof0(const JpegSpec& s);
Bytes Sos(const JpegSpec& s);
Bytes Headers(const JpegSpec& s); // SOI, DQT, SOF0, DHT, DRI, SOS
Bytes EntropyData(const JpegSpec& s);
Bytes Encode(const JpegSpec& s); // headers, data, EOI

// Entropy-coded data written bit by bit: Huffman codes, extra bits, raw bit strings.
// Data() pads the last byte with one-bits and stuffs a zero after every 0xFF.
class BitString {
public:
    BitString& Sym(const HuffTable& t, std::uint8_t symbol);
    BitString& Extra(int value, int size); // a coefficient's extra bits
    BitString& Raw(const char* bits);      // e.g. "0101"
    std::size_t size() const { return bits_.size(); }
    Bytes Data() const;

private:
    std::vector<bool> bits_;
};

// A 64-coefficient block with only a DC value.
inline void DcOnly(std::int16_t* zz, int dc) {
    for (int i = 0; i < 64; ++i) {
        zz[i] = 0;
    }
    zz[0] = static_cast<std::int16_t>(dc);
}

} // namespace glintwell::test
