// Feeds arbitrary bytes to the store reader and the record decoding. Nothing may crash,
// and every text the reader accepts must come back unchanged through the store's own
// text form and a second read.

#include "store/error.h"
#include "store/json_reader.h"
#include "store/json_writer.h"
#include "store/masking.h"
#include "store/record.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void decode_records(const quillock::JsonValue &value)
{
    const quillock::JsonArray *elements = value.asArray();
    if (!elements)
        return;
    for (const quillock::JsonValue &element : *elements) {
        const quillock::Record *record = element.asObject();
        if (!record)
            continue;
        for (std::string_view name : {quillock::member::username, quillock::member::inf, quillock::member::password})
            (void)quillock::cell_text(*record, name);
        try {
            const quillock::BigUInt masked = quillock::number_member(*record, quillock::member::password);
            const quillock::BigUInt pad = quillock::number_member(*record, quillock::member::keys);
            if (masked.bitLength() <= 8 * 4096) // keep each input quick
                (void)quillock::decrypt(masked, pad);
        } catch (const quillock::Error &) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    quillock::JsonValue value;
    try {
        value = quillock::parse_json(text, "fuzz input");
    } catch (const quillock::Error &) {
        return 0;
    }
    decode_records(value);
    const std::string written = quillock::store_json_text(value);
    const quillock::JsonValue reread = quillock::parse_json(written, "written text");
    if (!(reread == value) || quillock::store_json_text(reread) != written)
        std::abort();
    return 0;
}
