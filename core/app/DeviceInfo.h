// DeviceInfo: device facts that only the host knows (name, model, system, language, tablet,
// screen density), asked synchronously of the host.
//
// The host calls go through an installable table of functions (HostCalls): the Java bridge
// installs one that calls the static methods of the host's DeviceInfo class; desktop hosts and
// tests may install their own. With nothing installed, or with a missing entry, each query
// gives its fallback: "" for texts, false for isTablet, 0 for getDPI.
// getUid is always "" and never asks the host (every backend request carries it as
// "f-device-id:").
// The queries keep no state; installing the table is not synchronised with queries running on
// other threads, so install it before the game starts.
#pragma once

#include <string>

class DeviceInfo {
 public:
  struct HostCalls {
    std::string (*getName)() = nullptr;
    std::string (*getModel)() = nullptr;
    std::string (*getSystemName)() = nullptr;
    std::string (*getSystemVersion)() = nullptr;
    std::string (*getLanguage)() = nullptr;
    bool (*isTablet)() = nullptr;
    int (*getDPI)() = nullptr;
  };

  DeviceInfo() = delete;

  // Replaces the table (copied); a default-constructed table uninstalls.
  static void installHostCalls(const HostCalls& calls);

  static std::string getName();
  static std::string getModel();
  static std::string getSystemName();
  static std::string getSystemVersion();
  static std::string getLanguage();
  static bool isTablet();
  static int getDPI();
  static std::string getUid();
};
