// EventType: the game's custom events. Each value's name is the engine custom-event name;
// the names are spelled exactly so (each ends in a lowercase "t").
#pragma once

enum EventType {
  LOGIN_EVENT = 0,             // "LOGIN_EVENt": a session began (login or restore); no data
  LOGIN_OUT_EVENT = 1,         // "LOGIN_OUT_EVENt": the session ended; no data
  USER_INFO_CHANGE_EVENT = 2,  // "USER_INFO_CHANGE_EVENt": user data is the UserInfo* (borrowed)
  USER_WALLET_CHANGE_EVENT = 3,  // "USER_WALLET_CHANGE_EVENt": never dispatched here
};

// The event name of `type`; null for a value outside the enumeration.
const char* getEventName(EventType type);
