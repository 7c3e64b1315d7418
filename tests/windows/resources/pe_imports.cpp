/*
 * Reads the names of the libraries that an in-memory PE32+ file imports. read_layout checks the
 * DOS and NT headers and copies the optional header and every section header into a Layout. names
 * then walks one data directory's descriptor table, turning each name RVA into a file offset
 * through those sections. read_imports runs that walk over the import and delay-import
 * directories. Every read goes through Image, which returns nothing instead of reading past the
 * end, and each such miss becomes an error string.
 */
#include "pe_imports.hpp"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <optional>

namespace wintest {
namespace {

// A non-owning view: the bytes passed in must outlive the Image.
class Image {
public:
    explicit Image(std::string_view bytes) : bytes_(bytes) {}

    template <typename T>
    std::optional<T> at(std::size_t offset) const {
        // The first test keeps `size - offset` from underflowing. For example, with 100 bytes,
        // offset 96 and an 8-byte T, only 4 bytes remain, so the result is nullopt. memcpy copies
        // the bytes because the offset need not be aligned for T.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return std::nullopt;
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }

    // The NUL-terminated text at `offset`.
    std::optional<std::string> text(std::size_t offset) const {
        // Text that has no NUL before the end of the file is rejected rather than cut short.
        if (offset >= bytes_.size()) return std::nullopt;
        const std::size_t end = bytes_.find('\0', offset);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(bytes_.substr(offset, end - offset));
    }

private:
    std::string_view bytes_;
};

struct Layout {
    std::vector<IMAGE_SECTION_HEADER> sections;
    IMAGE_OPTIONAL_HEADER64 optional;

    // The file offset of an address relative to the image's base, through the section holding it.
    std::optional<std::size_t> offset_of(DWORD rva) const {
        // The first section whose raw data covers the RVA wins.
        for (const IMAGE_SECTION_HEADER& section : sections) {
            // Only the part of a section that the file holds has a file offset.
            if (rva >= section.VirtualAddress && rva - section.VirtualAddress < section.SizeOfRawData) {
                // For example, a section at VirtualAddress 0x2000 with PointerToRawData 0x600 maps
                // RVA 0x2150 to file offset 0x750. The check above subtracts instead of adding, so
                // VirtualAddress + SizeOfRawData cannot overflow.
                return section.PointerToRawData + (rva - section.VirtualAddress);
            }
        }
        return std::nullopt;
    }
};

std::expected<Layout, std::string> read_layout(const Image& image) {
    const auto dos = image.at<IMAGE_DOS_HEADER>(0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return std::unexpected("no MZ header");
    // e_lfanew is signed, and a negative value turns into a huge offset here, which at() rejects.
    const auto nt = image.at<IMAGE_NT_HEADERS64>(static_cast<std::size_t>(dos->e_lfanew));
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE) return std::unexpected("no PE header");
    if (nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return std::unexpected("not a PE32+ image");
    Layout layout{{}, nt->OptionalHeader};
    // Section headers follow the optional header at the size the file header declares, not at
    // sizeof. For example, e_lfanew 0x80 plus 24 plus 240 gives 0x188.
    const std::size_t first = static_cast<std::size_t>(dos->e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                              nt->FileHeader.SizeOfOptionalHeader;
    for (std::size_t i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        const auto section = image.at<IMAGE_SECTION_HEADER>(first + i * sizeof(IMAGE_SECTION_HEADER));
        if (!section) return std::unexpected("a section header lies beyond the file's end");
        layout.sections.push_back(*section);
    }
    return layout;
}

// The names behind a table of descriptors ending in an all-zero one; `name_of` gives a
// descriptor's name RVA, none once the table ends.
template <typename Descriptor, typename NameOf>
std::expected<std::vector<std::string>, std::string> names(const Image& image, const Layout& layout, int directory,
                                                           NameOf name_of) {
    std::vector<std::string> found;
    const IMAGE_DATA_DIRECTORY& table = layout.optional.DataDirectory[directory];
    // A directory address of zero means the table is absent, which yields an empty list rather
    // than an error.
    if (table.VirtualAddress == 0) return found;
    const auto start = layout.offset_of(table.VirtualAddress);
    if (!start) return std::unexpected("the import table lies outside every section");
    // The loop ends only when name_of returns nothing or a read fails.
    for (std::size_t at = *start;; at += sizeof(Descriptor)) {
        const auto descriptor = image.at<Descriptor>(at);
        if (!descriptor) return std::unexpected("the import table runs beyond the file's end");
        const std::optional<DWORD> rva = name_of(*descriptor);
        if (!rva) return found;
        const auto name_at = layout.offset_of(*rva);
        // A name RVA outside every section, a name with no terminator, or an empty name all count
        // as an error.
        const auto name = name_at ? image.text(*name_at) : std::nullopt;
        if (!name || name->empty()) return std::unexpected("an imported library's name cannot be read");
        found.push_back(*name);
    }
}

}  // namespace

std::expected<ImportedLibraries, std::string> read_imports(std::string_view bytes) {
    const Image image(bytes);
    const auto layout = read_layout(image);
    if (!layout) return std::unexpected(layout.error());
    const auto imported = names<IMAGE_IMPORT_DESCRIPTOR>(
        image, *layout, IMAGE_DIRECTORY_ENTRY_IMPORT, [](const IMAGE_IMPORT_DESCRIPTOR& d) -> std::optional<DWORD> {
            // An import descriptor ends the table only when both Name and FirstThunk are zero.
            if (d.Name == 0 && d.FirstThunk == 0) return std::nullopt;
            return d.Name;
        });
    if (!imported) return std::unexpected(imported.error());
    // Used only to turn absolute name addresses in old delay-load descriptors back into RVAs.
    const ULONGLONG base = layout->optional.ImageBase;
    const auto delayed = names<IMAGE_DELAYLOAD_DESCRIPTOR>(
        image, *layout, IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT,
        [base](const IMAGE_DELAYLOAD_DESCRIPTOR& d) -> std::optional<DWORD> {
            if (d.DllNameRVA == 0) return std::nullopt;
            // Older linkers wrote addresses, not offsets from the base, and leave the flag clear.
            if (d.Attributes.RvaBased) return d.DllNameRVA;
            // For example, with base 0x400000 an address of 0x402010 becomes RVA 0x2010. The
            // result is truncated to 32 bits.
            return static_cast<DWORD>(d.DllNameRVA - base);
        });
    if (!delayed) return std::unexpected(delayed.error());
    // The import table is read first, so an error there is reported even if the delay-import table
    // is also broken.
    return ImportedLibraries{*imported, *delayed};
}

}  // namespace wintest
