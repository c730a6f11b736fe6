/*
 * Defines the ids by which hasEventListener tells the touch groups apart.
 */
#include "engine/events/EventListener.h"

namespace engine {

const char* const EventListener::TOUCH_ONE_BY_ONE_ID = "__touch_one_by_one";
const char* const EventListener::TOUCH_ALL_AT_ONCE_ID = "__touch_all_at_once";

}  // namespace engine
