// Random and unique values of TString.
//
// One generator serves every random operation. It is seeded once from the
// system's entropy source mixed with the clock; reseeding from the clock on
// every call would hand out the same "random" text to calls in the same tick.
#include "util/StringCL.h"

#include <chrono>
#include <mutex>
#include <random>

namespace tesvora {

namespace {

class TSharedRandom {
public:
    // `length` characters drawn uniformly from `alphabet`.
    String Draw(int length, StringView alphabet) {
        if (length <= 0)
            return {};
        std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
        String out;
        out.reserve(static_cast<size_t>(length));
        std::lock_guard<std::mutex> lock(FMutex);
        for (int i = 0; i < length; ++i)
            out.push_back(alphabet[pick(Engine())]);
        return out;
    }

private:
    std::mt19937_64& Engine() {
        if (!FSeeded) {
            std::seed_seq seed{SystemEntropy(), SystemEntropy(), ClockSeed()};
            FEngine.seed(seed);
            FSeeded = true;
        }
        return FEngine;
    }
    static uint32_t SystemEntropy() {
        try {
            std::random_device device;
            return device();
        } catch (const std::exception&) {
            return 0;
        }
    }
    static uint32_t ClockSeed() {
        return static_cast<uint32_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
    }

    std::mutex FMutex;
    std::mt19937_64 FEngine;
    bool FSeeded = false;
};

TSharedRandom& SharedRandom() {
    static TSharedRandom random;
    return random;
}

} // namespace

String TString::RandomNumbers(int ALength) {
    // Nine digits, 0 to 8: a 9 never occurs in these numbers.
    return SharedRandom().Draw(ALength, u"012345678");
}

String TString::RandomString(int ALength) {
    return SharedRandom().Draw(ALength,
                               u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

String TString::GetGlobalUniqueIdentifier() {
    // A version-4 identifier drawn from the system's entropy source, written
    // as 32 upper-case hex digits; the first 16 are the answer.
    try {
        std::random_device device;
        uint8_t bytes[16];
        for (size_t i = 0; i < sizeof bytes; i += 4) {
            const uint32_t word = device();
            for (size_t k = 0; k < 4; ++k)
                bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
        }
        bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
        bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
        static constexpr char16_t Hex[] = u"0123456789ABCDEF";
        String text;
        for (uint8_t b : bytes) {
            text.push_back(Hex[b >> 4]);
            text.push_back(Hex[b & 0xF]);
        }
        return text.substr(0, 16);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace tesvora
