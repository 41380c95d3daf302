#include "bench/common/generated_store.h"

#include "bench/common/store_generator.h"
#include "store/store_file.h"

#include <QString>

#include <fstream>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>

namespace quillock::bench {

namespace {

std::string target_path(const std::string &folder, std::size_t records)
{
    return folder + "/kernwl-" + std::to_string(records) + ".target";
}

std::size_t file_size(const std::string &path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<std::size_t>(info.st_size);
}

} // namespace

std::string store_path(const std::string &folder, std::size_t records)
{
    return folder + "/kernwl-" + std::to_string(records) + ".ini";
}

GeneratedStore generate_store(const std::string &folder, std::size_t records)
{
    if (records < 2)
        throw std::invalid_argument("a generated store holds at least two records");
    Generator generate(Generator::store_seed(records));
    JsonArray elements;
    elements.reserve(records);
    for (std::size_t i = 0; i < records; ++i)
        elements.emplace_back(generate.record());

    // The first index at which each username occurs; the target is the last record that
    // is the first of its name.
    std::unordered_map<std::string_view, std::size_t> first;
    first.reserve(records);
    for (std::size_t i = 0; i < records; ++i)
        first.try_emplace(*text_member(*elements[i].asObject(), member::username), i);
    std::size_t target = records - 1;
    while (first.at(*text_member(*elements[target].asObject(), member::username)) != target)
        --target; // ends at the latest: index 0 is always the first of its name

    GeneratedStore store;
    store.path = store_path(folder, records);
    store.records = records;
    store.target = target;
    store.targetName = *text_member(*elements[target].asObject(), member::username);
    write_store(elements, QString::fromStdString(store.path));
    store.bytes = file_size(store.path);

    std::ofstream side(target_path(folder, records), std::ios::trunc);
    side << store.records << '\n' << store.target << '\n' << store.targetName << '\n';
    if (!side.flush())
        throw std::runtime_error("cannot write " + target_path(folder, records));
    return store;
}

bool load_generated_store(const std::string &folder, std::size_t records, GeneratedStore &out)
{
    std::ifstream side(target_path(folder, records));
    GeneratedStore store;
    store.path = store_path(folder, records);
    if (!(side >> store.records >> store.target) || store.records != records || store.target >= records)
        return false;
    side.ignore(1); // the line break after the index
    if (!std::getline(side, store.targetName) || store.targetName.empty())
        return false;
    store.bytes = file_size(store.path);
    if (store.bytes == 0)
        return false;
    out = std::move(store);
    return true;
}

} // namespace quillock::bench
