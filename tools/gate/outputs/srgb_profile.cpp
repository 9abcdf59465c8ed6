#include "gate/outputs/srgb_profile.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace orbelin_gate {

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr uint32_t kVersion2_1 = 0x02100000;
constexpr int kCurvePoints = 1024;
constexpr double kFixed16 = 65536.0;
constexpr double kCurveTop = 65535.0;
// The sRGB tone curve (IEC 61966-2-1): linear near black, then a 2.4 power.
constexpr double kLinearBelow = 0.04045, kLinearSlope = 12.92;
constexpr double kOffset = 0.055, kGamma = 2.4;

struct Xyz {
    double x, y, z;
};
// The sRGB primaries adapted to D50 with the Bradford transform, as the
// profile connection space wants them, and the D65 white point.
constexpr Xyz kRed{0.4360747, 0.2225045, 0.0139322};
constexpr Xyz kGreen{0.3850649, 0.7168786, 0.0971045};
constexpr Xyz kBlue{0.1430804, 0.0606169, 0.7141733};
constexpr Xyz kWhite{0.9504559, 1.0, 1.0890578};
constexpr Xyz kD50{0.9642, 1.0, 0.8249};
constexpr const char* kDescription = "sRGB (orbelin-gate)";
constexpr const char* kCopyright = "No copyright, use freely";

class Bytes {
public:
    std::vector<unsigned char> b;
    void u8(unsigned v) { b.push_back(static_cast<unsigned char>(v)); }
    void u16(unsigned v) {
        u8(v >> 8);
        u8(v & 0xFF);
    }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void sig(const char* four) {
        for (int i = 0; i < 4; ++i) u8(static_cast<unsigned char>(four[i]));
    }
    void fixed(double v) { u32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * kFixed16)))); }
    void xyz(const Xyz& v) {
        fixed(v.x);
        fixed(v.y);
        fixed(v.z);
    }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
    void align() { zeros((4 - b.size() % 4) % 4); }
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
    }
};

Bytes xyzTag(const Xyz& v) {
    Bytes t;
    t.sig("XYZ ");
    t.zeros(4);
    t.xyz(v);
    return t;
}

Bytes curveTag() {
    Bytes t;
    t.sig("curv");
    t.zeros(4);
    t.u32(kCurvePoints);
    for (int i = 0; i < kCurvePoints; ++i) {
        const double v = i / static_cast<double>(kCurvePoints - 1);
        const double linear = v <= kLinearBelow ? v / kLinearSlope : std::pow((v + kOffset) / (1.0 + kOffset), kGamma);
        t.u16(static_cast<unsigned>(std::lround(linear * kCurveTop)));
    }
    return t;
}

// textDescriptionType: the ASCII description, then empty Unicode and
// ScriptCode descriptions (the ScriptCode part has a fixed 67-byte field).
Bytes descriptionTag(const std::string& text) {
    Bytes t;
    t.sig("desc");
    t.zeros(4);
    t.u32(static_cast<uint32_t>(text.size() + 1));
    for (const char c : text) t.u8(static_cast<unsigned char>(c));
    t.u8(0);
    t.zeros(4 + 4);  // Unicode language and count
    t.zeros(2 + 1 + 67);  // ScriptCode code, count and field
    return t;
}

Bytes textTag(const std::string& text) {
    Bytes t;
    t.sig("text");
    t.zeros(4);
    for (const char c : text) t.u8(static_cast<unsigned char>(c));
    t.u8(0);
    return t;
}

std::vector<unsigned char> build() {
    struct Tag {
        const char* sig;
        Bytes data;
    };
    const Bytes curve = curveTag();
    const Tag tags[] = {
        {"desc", descriptionTag(kDescription)}, {"cprt", textTag(kCopyright)}, {"wtpt", xyzTag(kWhite)},
        {"rXYZ", xyzTag(kRed)},  {"gXYZ", xyzTag(kGreen)}, {"bXYZ", xyzTag(kBlue)},
        {"rTRC", curve},         {"gTRC", curve},          {"bTRC", curve},
    };
    constexpr size_t kTags = sizeof tags / sizeof tags[0];

    Bytes p;
    p.u32(0);  // the size, set at the end
    p.u32(0);  // preferred CMM: none
    p.u32(kVersion2_1);
    p.sig("mntr");
    p.sig("RGB ");
    p.sig("XYZ ");
    p.zeros(12);  // date and time: not recorded, so the bytes stay the same
    p.sig("acsp");
    p.zeros(4 + 4 + 4 + 4 + 8 + 4);  // platform, flags, device maker and model, attributes, intent
    p.xyz(kD50);
    p.zeros(4);  // creator
    p.zeros(kHeaderBytes - p.b.size());

    p.u32(kTags);
    const size_t table = p.b.size();
    p.zeros(kTags * 12);
    // The three tone curves are one and the same data, stored once.
    size_t curveAt = 0;
    for (size_t i = 0; i < kTags; ++i) {
        const bool isCurve = std::string(tags[i].sig).substr(1) == "TRC";
        size_t at = p.b.size();
        if (isCurve && curveAt) {
            at = curveAt;
        } else {
            p.b.insert(p.b.end(), tags[i].data.b.begin(), tags[i].data.b.end());
            p.align();
            if (isCurve) curveAt = at;
        }
        const size_t entry = table + i * 12;
        for (int k = 0; k < 4; ++k) p.b[entry + k] = static_cast<unsigned char>(tags[i].sig[k]);
        p.put32(entry + 4, static_cast<uint32_t>(at));
        p.put32(entry + 8, static_cast<uint32_t>(tags[i].data.b.size()));
    }
    p.put32(0, static_cast<uint32_t>(p.b.size()));
    return p.b;
}

}  // namespace

const std::vector<unsigned char>& srgbProfile() {
    static const std::vector<unsigned char> profile = build();
    return profile;
}

}  // namespace orbelin_gate
