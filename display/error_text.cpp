/*
 * ErrorBoxText shapes the message while it is still undecoded; DisplayText comes last.
 */
#include "display/error_text.h"

#include "display/display_text.h"
#include "engine/error.h"

namespace velmora {

std::string ErrorText(const Error& error) { return DisplayText(ErrorBoxText(error.message())); }

}  // namespace velmora
