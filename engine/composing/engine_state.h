#pragma once
// One composition: the typed buffer not yet nailed, its caret, the nailed picks and the cached conversion.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/composing/records.h"

namespace palvo::composing {

struct EngineState {
  std::string buffer;
  std::size_t caret = 0;  // byte offset on a character boundary, 0 to buffer length
  std::vector<NailedSegment> nailed;
  std::optional<Conversion> conversion;  // with the three settings it was computed under

  friend bool operator==(const EngineState&, const EngineState&) = default;
};

}  // namespace palvo::composing
