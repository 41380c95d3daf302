#pragma once

// The one generator of benchmark stores: deterministic record content from a seed, with
// pads from encrypt(). E-mail-like usernames (one in eight with a non-ASCII local part),
// remarks of 2 to 20 CJK characters and 8 to 24 byte passwords: about 219 bytes a record
// in the store's text form.

#include "store/records/masking.h"
#include "store/records/record.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace quillock::bench {

// Picks from the standard engine's raw output, which the standard fixes for a given seed
// (the library's distributions may differ between implementations).
class Generator {
public:
    explicit Generator(std::uint64_t seed)
        : engine_(seed)
    {
    }

    // The seed the benchmarks use for a store of this many records.
    static std::uint64_t store_seed(std::size_t records) { return 0x5eed0000u + records; }

    std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
    std::size_t between(std::size_t lo, std::size_t hi) { return lo + below(hi - lo + 1); }
    template <class Pool>
    const auto &pick(const Pool &pool)
    {
        return pool[below(std::size(pool))];
    }

    std::string username()
    {
        static constexpr std::array<std::string_view, 16> names
            = {"anna",   "ben.miller",  "chloe", "david_k", "emma.watson", "felix", "grace",  "henrik",
               "isabel", "jonas.weber", "karim", "lena",    "marco.rossi", "nina",  "oliver", "paula.s"};
        static constexpr std::array<std::string_view, 8> accented
            = {"zoë", "jürgen", "josé", "françois", "søren", "李雷", "王芳", "ana.lópez"};
        static constexpr std::array<std::string_view, 8> domains
            = {"example.org",     "mail.example.com", "posteo.example", "work.example.net",
               "uni-example.edu", "example.co.uk",    "inbox.example",  "example.cn"};
        // One address in eight has a non-ASCII local part.
        std::string name(below(8) == 0 ? pick(accented) : pick(names));
        if (below(2) == 0)
            name += std::to_string(between(1, 1999));
        return name + "@" + std::string(pick(domains));
    }

    std::string remark()
    {
        static constexpr std::array<std::string_view, 40> characters
            = {"邮", "箱", "银", "行", "账", "号", "工", "作", "家", "庭", "网", "站", "论", "坛",
               "游", "戏", "购", "物", "旧", "新", "主", "备", "用", "公", "司", "学", "校", "云",
               "盘", "手", "机", "电", "脑", "路", "由", "器", "密", "码", "注", "释"};
        std::string out;
        for (std::size_t i = between(2, 20); i > 0; --i)
            out += pick(characters);
        return out;
    }

    std::string password()
    {
        static constexpr std::string_view alphabet
            = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#$%&*+-=?@_";
        std::string out;
        for (std::size_t i = between(8, 24); i > 0; --i)
            out.push_back(alphabet[below(alphabet.size())]);
        return out;
    }

    Record record()
    {
        const MaskedPassword masked = encrypt(password());
        std::string user = username();
        return make_record(masked.pad, std::move(user), masked.masked, remark());
    }

private:
    std::mt19937_64 engine_;
};

} // namespace quillock::bench
