#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "book/movie_playback.h"
#include "formats/book_data.h"

namespace port {

// Opens the prepared movie of the lookup through the movie player. Nothing, with the reason in
// `error`, when its file does not decode.
std::unique_ptr<bk::MoviePlayback> OpenMoviePlayback(const varrok::MovieSource& source,
                                                     std::string* error);

}  // namespace port
