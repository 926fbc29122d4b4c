#pragma once

// Single launch, private to the application kit. The first instance of a
// signature binds a unix socket in a private per-user folder and serves it
// on a thread of its own; a later instance connects and hands over its
// documents.
//
// Wire form of a hand-over: "ZvSL", u32 little-endian length (at most
// 1 MiB), then that many bytes of a flattened B_REFS_RECEIVED message. The
// server answers one byte: 1 accepted, 0 refused. It serves only peers of
// its own uid (SO_PEERCRED), reads with a deadline, and passes on only the
// well-formed absolute refs of the message.

#include <string>
#include <thread>

#include "platform/app/BMessenger.h"

class LaunchServer {
public:
  enum Result {
    kFirstInstance,  // this process now serves the socket
    kHandedOver,     // a running instance took the documents
    kUnavailable,    // no socket could be set up; run without single launch
  };

  explicit LaunchServer(const std::string& signature);
  ~LaunchServer();

  LaunchServer(const LaunchServer&) = delete;
  LaunchServer& operator=(const LaunchServer&) = delete;

  // Becomes the first instance or hands refs (a B_REFS_RECEIVED message)
  // to the running one.
  Result Claim(const BMessage& refs);
  // Starts serving: accepted documents are posted to target.
  void Serve(BMessenger target);

  // Where the socket of a signature lies ("" when no safe folder exists).
  static std::string SocketPath(const std::string& signature);

private:
  bool HandOver(int fd, const BMessage& refs);
  void ServeLoop();
  void HandleConnection(int fd);

  std::string fPath;
  int fListenFd = -1;
  int fWakePipe[2] = {-1, -1};
  unsigned long fInode = 0;
  BMessenger fTarget;
  std::thread fThread;
};
