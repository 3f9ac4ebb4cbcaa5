/*
 * Checks how a route hands a command id to an ordered list of targets. The first test fills the
 * route with targets that log their name, so the log shows who answered each id. The second lets
 * handlers throw and checks that the route survives. The last walks the static command table,
 * without a route, for duplicate ids and lookups.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/command_route.h"
#include "utility/command_ids.h"
#include "utility/exceptions.h"
#include "utility/numbered_messages.h"

namespace {

class RecordingTarget : public COMMAND_TARGET {
 public:
  // The handlers keep a reference to log but a copy of name, so the vector must outlive the
  // target.
  RecordingTarget(std::string name, std::vector<std::string>& log, std::vector<int> ids) {
    for (int id : ids)
      on_command(
          id, [&log, name] { log.push_back(name); }, [](CMD_UI& ui) { ui.set_check(true); });
  }
};

TEST(CommandRoute, FirstTargetWithAHandlerRunsAndUnhandledCommandsAreGreyed) {
  std::vector<std::string> log;
  RecordingTarget view("view", log, {1});
  RecordingTarget document("document", log, {1, 2});
  RecordingTarget frame("frame", log, {2, 3});
  RecordingTarget application("application", log, {3, 4});
  COMMAND_ROUTE route;
  route.set_targets({&view, nullptr, &document, &frame, &application});

  // Ids 1 to 3 each have two takers and the earlier target wins: 2 goes to document, not frame.
  // The null entry in the list is passed over.
  for (int id : {1, 2, 3, 4}) EXPECT_TRUE(route.run(id));
  EXPECT_EQ(log, (std::vector<std::string>{"view", "document", "frame", "application"}));

  EXPECT_FALSE(route.run(5));
  const CMD_UI unhandled = route.update(5);
  EXPECT_FALSE(unhandled.enabled);
  const CMD_UI handled = route.update(3);
  EXPECT_TRUE(handled.enabled);
  EXPECT_TRUE(handled.checked);
}

// A cancel or an error a command left uncaught would otherwise cross the event loop and end the
// program; Escape during the save of Tools > Rerur Ud Azedod did.
TEST(CommandRoute, ACommandsUncaughtCancelOrErrorIsToldAndTheRouteGoesOn) {
  struct THROWING_TARGET : COMMAND_TARGET {
    int runs = 0;
    THROWING_TARGET() {
      on_command(1, [] { throw USER_CANCEL_EXCEPTION(); });
      on_command(2, [] { throw_error("the step failed"); });
      on_command(3, [this] { ++runs; });
    }
  } target;
  COMMAND_ROUTE route;
  route.set_targets({&target});
  for (int id : {1, 2}) {
    // Cleared on each pass, so the -1 below comes from this command and not from the one before.
    last_error_number = 0;
    EXPECT_TRUE(route.run(id)) << id;
    EXPECT_EQ(last_error_number, -1) << id;
  }
  EXPECT_TRUE(route.run(3));
  EXPECT_EQ(target.runs, 1);
}

TEST(CommandRoute, TableIdsAreUniqueAndFindable) {
  std::set<int> ids;
  for (const COMMAND_ENTRY& entry : command_table()) {
    EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
    EXPECT_EQ(find_command(entry.id), &entry);
  }
  EXPECT_EQ(find_command(ID_TOOLS_DFM)->label, std::string("Zorvik DFM..."));
}

}  // namespace
