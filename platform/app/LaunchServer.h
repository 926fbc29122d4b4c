#pragma once

// Single launch, private to the application kit. The first instance of a
// signature binds a unix socket in a private per-user folder and serves it
// on a thread of its own; a later instance connects and hands over its
// documents.
//
// Wire form of a hand-over: "ZvSL", u32 little-endian length (at most
// 1 MiB), then that many bytes of a flattened B_REFS_RECEIVED message. Its
// int64 field "_deadline" is the client's system_time() at which it stops
// waiting (without it the client is taken to wait 2 s from the moment it
// is served). The server answers one byte: 1 accepted, 0 refused.
//
// Serving. One thread polls the listening socket and every open connection
// together, each connection under a deadline of its own, so an idle or
// slow client holds up nobody. Only peers of the server's own uid are
// served (SO_PEERCRED), and only the well-formed absolute refs of a message
// are passed on.
//
// Answers. "Accepted" means the documents reach the application, exactly
// once; "refused" that they never will, and the client then starts an
// instance of its own. A hand-over is queued for the target with a ticket
// (refused at once when the queue is full or the target has quit). It is
// accepted when the target takes it from the queue (Deliver), or, should
// the target be busy, a margin before the client's deadline, as it is then
// sure to come. It is refused when the server stops (the application's loop
// has ended) before either, and Deliver then drops it. A hand-over that
// arrives too close to its client's deadline for an answer to be in time,
// or whose client hangs up while it is queued, is never delivered.
//
// When the server stops, it first gives the socket up, so that a client
// it refuses can try again and become the first instance itself.

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/BMessenger.h"

class LaunchServer {
public:
  enum Result {
    kFirstInstance,  // this process now serves the socket
    kHandedOver,     // a running instance took the documents
    kUnavailable,    // no socket could be set up, or the running instance
                     // could not take the documents: run without single launch
  };

  explicit LaunchServer(const std::string& signature);
  // Stops serving first.
  ~LaunchServer();

  LaunchServer(const LaunchServer&) = delete;
  LaunchServer& operator=(const LaunchServer&) = delete;

  // Becomes the first instance or hands refs (a B_REFS_RECEIVED message)
  // to the running one.
  Result Claim(const BMessage& refs);
  // Starts serving: accepted documents are posted to target, which must
  // pass every B_REFS_RECEIVED it handles through Deliver.
  void Serve(BMessenger target);
  // On the target's thread, for a B_REFS_RECEIVED about to be handled:
  // false when it is a hand-over that must not be delivered (refused
  // meanwhile). Removes the server's ticket from the message.
  bool Deliver(BMessage* message);
  // Gives the socket up and refuses every hand-over not yet accepted; for
  // when the target's loop has ended. Later calls do nothing.
  void Stop();

  // Where the socket of a signature lies ("" when no safe folder exists;
  // a fallback folder that is not private is reported once on stderr).
  static std::string SocketPath(const std::string& signature);

private:
  struct Connection;
  enum HandOverResult { kAccepted, kRefused, kNoAnswer };

  HandOverResult HandOver(int fd, const BMessage& refs);
  void ServeLoop();
  // The rest run on the serving thread with fMutex held.
  void Accept();
  void ReadFrom(Connection& connection);
  void Queue(Connection& connection);
  void Release();
  void CloseFinished();
  void Answer(Connection& connection, bool accepted);

  std::string fPath;
  int fListenFd = -1;
  int fWakePipe[2] = {-1, -1};
  unsigned long fInode = 0;
  BMessenger fTarget;
  std::thread fThread;

  std::mutex fMutex;
  bool fStopping = false;  // guarded by fMutex, as are the three below
  std::vector<std::unique_ptr<Connection>> fConnections;
  std::set<int64> fAcceptedTickets;  // answered before the target took them
  int64 fNextTicket = 1;
  bigtime_t fAcceptPausedUntil = 0;  // the serving thread's only
};
