// The in-memory disk serves one process: every turn is its own.
#include "platform/named_turn.h"

NamedTurn::NamedTurn(const std::string&, int) : held_(true) {}

NamedTurn::~NamedTurn() = default;
