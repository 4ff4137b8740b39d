// The connection check: the CA server, the directory server and the root
// CA's directory server are each tried once over TCP, and the outcome is
// written as the lines of the dialog's result list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "env/context.h"

struct AxCheckTarget {
  std::string host;  // empty: no information
  int port = 0;
  const char* startText;  // before "host:port"
  const char* okText;
  const char* failText;
  const char* noneText;
};

// The three targets from the configuration and the CA lists, in the order
// CA server, directory server, root CA directory server.
std::vector<AxCheckTarget> AxFirewallTargets(T_CONTEXT* ctx);

struct AxCheckView {
  std::function<void(const std::string&)> addLine;  // appends a list line
  std::function<void()> clear;                      // empties the list
  std::function<void(bool)> enableStart;            // the start button
};

// The start button's run: every line of the list, in order. A port outside
// 1 to 65535 cannot be connected to and fails.
void AxRunFirewallCheck(T_CONTEXT* ctx, const std::vector<AxCheckTarget>& targets,
                        const AxCheckView& view);
