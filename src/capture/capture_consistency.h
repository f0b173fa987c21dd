// What a capture with gaps must still be: a file the loader takes. A refusal in one place
// can leave a reference in another without its target (a link to a part that was not read,
// a default endpoint that was not listed, a level without its range); such references are
// taken out here, each with a note.
#pragma once
#include <nlohmann/json.hpp>

#include "capture/capture_notes.h"

namespace kovra::capture {

void MakeConsistent(Notes& notes, nlohmann::json* machine);

}  // namespace kovra::capture
