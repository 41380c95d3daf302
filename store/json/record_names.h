#pragma once

#include "store/json/written_form.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillock {

// The member names of the last record taken in one go, each as written from its opening
// quote to the space after its colon. The records of a store mostly have the same names in
// the same order, so a name found again in its place as exactly these bytes needs no check
// of its own, and a record whose names are all of these, in order, has none given twice.
class RecordNames {
public:
    // The most member names a record taken in one go may have.
    static constexpr std::size_t kMostNames = 8;
    // Names longer than a record's usual ones together are not kept: then none are.
    static constexpr std::size_t kMostBytes = 128;

    // The i-th name as written, quotes, colon and space included; empty past the last. At
    // least kReadable bytes can be read from its start.
    static constexpr std::size_t kReadable = 16;
    std::string_view written(std::size_t i) const
    {
        if (i >= count_)
            return {};
        return std::string_view(bytes_.data() + starts_[i], std::size_t(starts_[i + 1] - starts_[i]));
    }
    // The i-th name's bytes between its quotes.
    std::string_view name(std::size_t i) const
    {
        const std::string_view whole = written(i);
        return whole.substr(1, whole.size() - kAroundName);
    }

    // Keeps `names`, each a checked name's bytes between its quotes as written, in place of
    // the names kept before; or keeps none when they do not fit.
    void keep(std::span<const std::string_view> names)
    {
        if (names.size() > kMostNames) {
            count_ = 0;
            return;
        }
        // Built aside: the names may be views into the ones kept now.
        std::array<char, kMostBytes + kReadable> bytes{};
        std::array<std::uint8_t, kMostNames + 1> starts{};
        std::size_t used = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string_view name = names[i];
            if (name.size() + kAroundName > kMostBytes - used) {
                count_ = 0;
                return;
            }
            starts[i] = std::uint8_t(used);
            const auto append = [&bytes, &used](std::string_view part) {
                std::copy(part.begin(), part.end(), bytes.begin() + std::ptrdiff_t(used));
                used += part.size();
            };
            append("\"");
            append(name);
            append("\"");
            append(written_form::kNameSeparator);
        }
        starts[names.size()] = std::uint8_t(used);
        bytes_ = bytes;
        starts_ = starts;
        count_ = names.size();
    }

private:
    // The quotes, colon and space around a name as written.
    static constexpr std::size_t kAroundName = 2 + written_form::kNameSeparator.size();

    std::array<char, kMostBytes + kReadable> bytes_{};
    std::array<std::uint8_t, kMostNames + 1> starts_{};
    std::size_t count_ = 0;
};

} // namespace quillock
