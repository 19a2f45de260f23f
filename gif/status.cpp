// User-facing sentences for the engine's statuses.
#include "gif/gif.h"

namespace gif {

// Returns string literals, which live as long as the program, so callers may keep the pointer and
// must not free it.
const char* status_message(Status status) {
    switch (status) {
    case Status::ok:
        return "The picture was read without problems";
    case Status::truncated:
        return "The file is cut short, so only part of the picture can be shown";
    case Status::corrupt_lzw:
        return "The picture data is damaged, so only part of the picture can be shown";
    case Status::empty_file:
        return "The file is empty";
    case Status::not_a_gif:
        return "The file is not a GIF picture";
    case Status::no_frames:
        return "The file holds no picture that can be shown";
    case Status::limit_exceeded:
        return "The picture is too large to show";
    case Status::invalid_argument:
        return "The picture cannot be read with these settings";
    }
    // Reached only by a value that no case above lists, so the result is never null. With no
    // default label, compilers can warn when a new enumerator lacks its sentence.
    return "Unknown problem";
}

} // namespace gif
