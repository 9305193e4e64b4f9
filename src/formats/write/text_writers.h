#pragma once

#include <optional>
#include <span>
#include <string>

#include "formats/movie_manifest.h"
#include "formats/outline.h"

namespace varrok {

// Outline text that ParseOutline reads back as the same outline. Values are written quoted.
// Nothing, with the reason, for text the format cannot carry: line breaks anywhere, a double
// quote in a value, "=" in a key, keys or names with blanks at their ends or starting with ";"
// or "[", "]" in a section name, a ";" in a proxy file name.
[[nodiscard]] std::optional<std::string> WriteOutline(const Outline& outline,
                                                      std::string* error = nullptr);

// movies.manifest text: the comment line, then one CR LF line per entry, in the given order.
std::string WriteMovieManifest(std::span<const MovieManifestEntry> entries);

}  // namespace varrok
