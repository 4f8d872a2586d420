/*
 * Builds JPEG streams byte by byte for the tests, from a specification whose callback supplies
 * coefficients rather than pixels, so no transform or quantisation happens here. Encode joins the
 * header segments, the Huffman-coded scan and the end marker. Code tables are derived from the
 * same counts and symbols that the headers write out. Both the scan and hand-assembled BitString
 * sequences go through BitWriter, which handles padding and byte stuffing.
 */
#include "JpegFixture.h"

#include <cstdlib>
#include <stdexcept>

namespace glintwell::test {
namespace {

HuffTable Table(std::uint8_t cls, std::uint8_t id, std::array<std::uint8_t, 16> counts,
                std::vector<std::uint8_t> symbols) {
    return HuffTable{cls, id, counts, std::move(symbols)};
}

// Categories 0 to 11, matching the twelve codes that both DC count lists add up to. A DC
// difference beyond 2047 either way has no code, and PutSymbol throws.
std::vector<std::uint8_t> DcSymbols() {
    std::vector<std::uint8_t> s;
    for (std::uint8_t i = 0; i < 12; ++i) {
        s.push_back(i);
    }
    return s;
}

// Code and length of each symbol of a table.
struct Codes {
    std::array<std::uint16_t, 256> code{};
    // A length of 0 marks a symbol the table lacks.
    std::array<std::uint8_t, 256> len{};
};

// Codes of one length are consecutive, and moving to the next length appends a zero bit. For the
// luma DC table, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6 gets 1110. The
// symbol list must hold at least as many entries as the counts add up to.
Codes MakeCodes(const HuffTable& t) {
    Codes c;
    std::uint32_t code = 0;
    std::size_t k = 0;
    for (int l = 0; l < 16; ++l) {
        for (int i = 0; i < t.counts[l]; ++i, ++k) {
            c.code[t.symbols[k]] = static_cast<std::uint16_t>(code++);
            c.len[t.symbols[k]] = static_cast<std::uint8_t>(l + 1);
        }
        code <<= 1;
    }
    return c;
}

// Packs bits into bytes, highest bit first. It keeps a reference to the output, so the vector must
// outlive the writer, and bytes may be appended to it directly only after Flush.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    void Put(std::uint32_t bits, int len) {
        for (int i = len - 1; i >= 0; --i) {
            acc_ = (acc_ << 1) | ((bits >> i) & 1);
            if (++n_ == 8) {
                Emit();
            }
        }
    }
    // On a byte boundary this adds nothing. Padding goes through Put, so a last byte that becomes
    // 0xFF is stuffed too.
    void Flush() { // pad the last byte with one-bits
        while (n_ != 0) {
            Put(1, 1);
        }
    }

private:
    void Emit() {
        out_.push_back(static_cast<std::uint8_t>(acc_));
        // A zero after a 0xFF data byte keeps a decoder from reading it as the start of a marker.
        if (acc_ == 0xFF) {
            out_.push_back(0);
        }
        acc_ = 0;
        n_ = 0;
    }
    Bytes& out_;
    std::uint32_t acc_ = 0;
    int n_ = 0;
};

// Number of bits in the magnitude: 0 gives 0, 1 gives 1, and both 5 and -5 give 3.
int Category(int v) {
    int a = std::abs(v);
    int s = 0;
    while (a != 0) {
        ++s;
        a >>= 1;
    }
    return s;
}

// Negative values are stored as v + 2^s - 1, so their top bit is 0. With s = 3, 5 becomes 101 and
// -5 becomes 2, or 010.
std::uint32_t ExtraBits(int v, int s) {
    return static_cast<std::uint32_t>(v < 0 ? v + (1 << s) - 1 : v) & ((1u << s) - 1);
}

void PutSymbol(BitWriter& w, const Codes& c, int symbol) {
    if (c.len[symbol] == 0) {
        throw std::logic_error("symbol not in table");
    }
    w.Put(c.code[symbol], c.len[symbol]);
}

} // namespace

Bytes& operator+=(Bytes& a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a += b;
    return a;
}

HuffTable StdDcLuma() {
    return Table(0, 0, {0, 1, 5, 1, 1, 1, 1, 1, 1}, DcSymbols());
}

HuffTable StdDcChroma() {
    return Table(0, 1, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1}, DcSymbols());
}

HuffTable StdAcLuma() {
    return Table(
        1, 0, {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 125},
        {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
         0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
         0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
         0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
         0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
         0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
         0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
         0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
         0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
         0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
         0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa});
}

HuffTable StdAcChroma() {
    return Table(
        1, 1, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 119},
        {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
         0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
         0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
         0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
         0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
         0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
         0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
         0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
         0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
         0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
         0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa});
}

Bytes Soi() {
    return {0xFF, 0xD8};
}
Bytes Eoi() {
    return {0xFF, 0xD9};
}

// The length field counts its own two bytes, so a two-byte payload is written as 4. Its 16 bits
// limit the payload to 65533 bytes.
Bytes Segment(std::uint8_t code, const Bytes& payload) {
    const std::size_t len = payload.size() + 2;
    Bytes b = {0xFF, code, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len)};
    return b + payload;
}

// Carries no marker or length, so several tables can share one segment, as in Headers.
Bytes HuffBody(const HuffTable& t) {
    Bytes b = {static_cast<std::uint8_t>((t.cls << 4) | t.id)};
    b.insert(b.end(), t.counts.begin(), t.counts.end());
    return b + t.symbols;
}

Bytes QuantBody(std::uint8_t id, std::uint8_t value) {
    std::array<std::uint8_t, 64> q;
    q.fill(value);
    return QuantBody(id, q);
}

Bytes QuantBody(std::uint8_t id, const std::array<std::uint8_t, 64>& zigzag) {
    Bytes b = {id};
    b.insert(b.end(), zigzag.begin(), zigzag.end());
    return b;
}

Bytes Dri(std::uint16_t interval) {
    return Segment(0xDD,
                   {static_cast<std::uint8_t>(interval >> 8), static_cast<std::uint8_t>(interval)});
}

Bytes Sof0(const JpegSpec& s) {
    Bytes p = {8,
               static_cast<std::uint8_t>(s.height >> 8),
               static_cast<std::uint8_t>(s.height),
               static_cast<std::uint8_t>(s.width >> 8),
               static_cast<std::uint8_t>(s.width),
               static_cast<std::uint8_t>(s.comps.size())};
    for (const ComponentSpec& c : s.comps) {
        p += Bytes{c.id, static_cast<std::uint8_t>((c.h << 4) | c.v), c.tq};
    }
    return Segment(0xC0, p);
}

// The closing 0, 63, 0 selects all coefficients in a single pass, as a baseline scan requires.
Bytes Sos(const JpegSpec& s) {
    Bytes p = {static_cast<std::uint8_t>(s.comps.size())};
    for (const ComponentSpec& c : s.comps) {
        p += Bytes{c.id, static_cast<std::uint8_t>((c.td << 4) | c.ta)};
    }
    return Segment(0xDA, p + Bytes{0, 63, 0});
}

Bytes Headers(const JpegSpec& s) {
    Bytes b = Soi();
    b += Segment(0xDB,
                 QuantBody(0, s.quant[0]) + QuantBody(1, s.quant[1]) + QuantBody(2, s.quant[2]));
    b += Sof0(s);
    Bytes dht;
    // Tables in s.dht change only what the header declares; EntropyData codes with the standard
    // four regardless.
    for (const HuffTable& t : s.dht.empty() ? std::vector<HuffTable>{StdDcLuma(), StdAcLuma(),
                                                                     StdDcChroma(), StdAcChroma()}
                                            : s.dht) {
        dht += HuffBody(t);
    }
    b += Segment(0xC4, dht);
    if (s.dri != 0) {
        b += Dri(s.dri);
    }
    return b + Sos(s);
}

// The first component must have the largest sampling factors, as the MCU size comes from it alone.
// At most three components fit the predictors, and td and ta must be 0 or 1.
Bytes EntropyData(const JpegSpec& s) {
    const HuffTable dc[2] = {StdDcLuma(), StdDcChroma()};
    const HuffTable ac[2] = {StdAcLuma(), StdAcChroma()};
    const Codes dc_codes[2] = {MakeCodes(dc[0]), MakeCodes(dc[1])};
    const Codes ac_codes[2] = {MakeCodes(ac[0]), MakeCodes(ac[1])};

    // A scan of one component is not interleaved: each MCU is one block, whatever its sampling
    // factors.
    const bool grey = s.comps.size() == 1;
    const int hmax = grey ? 1 : s.comps[0].h;
    const int vmax = grey ? 1 : s.comps[0].v;
    // Rounds up to whole MCUs: width 17 with hmax 2 gives (17 + 15) / 16 = 2.
    const int mcus_x = (s.width + 8 * hmax - 1) / (8 * hmax);
    const int mcus_y = (s.height + 8 * vmax - 1) / (8 * vmax);
    // A non-zero rst_every lets the markers fall at a spacing other than the one the header
    // declares.
    const std::uint32_t rst_every = s.rst_every != 0 ? s.rst_every : s.dri;

    Bytes out;
    BitWriter w(out);
    int pred[3] = {0, 0, 0};
    std::uint32_t mcu = 0;
    int rst = 0;
    for (int my = 0; my < mcus_y; ++my) {
        for (int mx = 0; mx < mcus_x; ++mx) {
            if (mcu != 0 && rst_every != 0 && mcu % rst_every == 0) {
                // Markers start on a byte boundary, so pending bits are padded first. Fill bytes
                // and marker then bypass BitWriter, which would stuff their 0xFF.
                w.Flush();
                out.insert(out.end(), static_cast<std::size_t>(s.rst_fill), 0xFF);
                out += Bytes{0xFF, static_cast<std::uint8_t>(0xD0 + (rst++ & 7))};
                // A decoder restarts its DC prediction from 0 after a marker, so the differences
                // must too.
                pred[0] = pred[1] = pred[2] = 0;
            }
            ++mcu;
            for (std::size_t c = 0; c < s.comps.size(); ++c) {
                const ComponentSpec& cs = s.comps[c];
                const int h = grey ? 1 : cs.h;
                const int v = grey ? 1 : cs.v;
                for (int i = 0; i < v; ++i) {
                    for (int j = 0; j < h; ++j) {
                        std::int16_t zz[64] = {};
                        if (s.coefs) {
                            // Receives block coordinates within the component: with h = 2, MCU
                            // column 3 covers block columns 6 and 7.
                            s.coefs(static_cast<int>(c), mx * h + j, my * v + i, zz);
                        }
                        const int diff = zz[0] - pred[c];
                        pred[c] = zz[0];
                        const int cat = Category(diff);
                        PutSymbol(w, dc_codes[cs.td], cat);
                        w.Put(ExtraBits(diff, cat), cat);
                        int run = 0;
                        for (int k = 1; k < 64; ++k) {
                            if (zz[k] == 0) {
                                ++run;
                                continue;
                            }
                            // A symbol holds a run of at most 15, so each 0xF0 stands for sixteen
                            // zeros: a run of 35 becomes two of them and a remainder of 3. Waiting
                            // for a non-zero coefficient keeps trailing zeros out of this.
                            while (run > 15) {
                                PutSymbol(w, ac_codes[cs.ta], 0xF0);
                                run -= 16;
                            }
                            const int size = Category(zz[k]);
                            PutSymbol(w, ac_codes[cs.ta], (run << 4) | size);
                            w.Put(ExtraBits(zz[k], size), size);
                            run = 0;
                        }
                        // The end-of-block symbol is left out when coefficient 63 is non-zero,
                        // since the block is then already full.
                        if (run > 0) {
                            PutSymbol(w, ac_codes[cs.ta], 0x00);
                        }
                    }
                }
            }
        }
    }
    w.Flush();
    return out;
}

Bytes Encode(const JpegSpec& s) {
    return Headers(s) + EntropyData(s) + Eoi();
}

BitString& BitString::Sym(const HuffTable& t, std::uint8_t symbol) {
    const Codes c = MakeCodes(t);
    if (c.len[symbol] == 0) {
        throw std::logic_error("symbol not in table");
    }
    for (int i = c.len[symbol] - 1; i >= 0; --i) {
        bits_.push_back(((c.code[symbol] >> i) & 1) != 0);
    }
    return *this;
}

// The size need not be the value's own category; only the low size bits are kept.
BitString& BitString::Extra(int value, int size) {
    const std::uint32_t v = ExtraBits(value, size);
    for (int i = size - 1; i >= 0; --i) {
        bits_.push_back(((v >> i) & 1) != 0);
    }
    return *this;
}

// Any character other than '1', even a space, adds a 0 bit.
BitString& BitString::Raw(const char* bits) {
    for (; *bits != 0; ++bits) {
        bits_.push_back(*bits == '1');
    }
    return *this;
}

// Padding and stuffing happen only in the result, so more bits can be added afterwards. The bits
// 000 alone give 0x1F.
Bytes BitString::Data() const {
    Bytes out;
    BitWriter w(out);
    for (bool b : bits_) {
        w.Put(b ? 1 : 0, 1);
    }
    w.Flush();
    return out;
}

} // namespace glintwell::test
