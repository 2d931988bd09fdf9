// The links between users, players and controllers: whatever order users take players in, a
// player names the user who plays it and a user the player it plays, except where the rules
// keep an old link on purpose (a user whose player was taken is not told).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "WorldFixtures.h"
#include "geometry/Point3DClass.h"
#include "input/ControllerClass.h"

namespace kvx::worldtest {
namespace {

struct Step {
  char user;    // 'A' or 'B'
  char player;  // 'P', 'Q', or '-' for Nothing
};

struct JoinCase {
  std::string name;
  std::vector<Step> steps;
  std::string usersPlay;   // what A and B name as Player, in that order ('-' for Nothing)
  std::string playersHave; // what P and Q name as User
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class UserLinksTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(UserLinksTest, EachSideNamesTheOtherAndADestroyedPlayerIsLetGo) {
  Ref<EnvironmentClass> env = EnvironmentClass::Create();
  Ref<UserClass> users[] = {MakeRef<UserClass>(), MakeRef<UserClass>()};
  Ref<PlayerClass> players[] = {env->CreatePlayer(), env->CreatePlayer()};
  auto playerOf = [&](char c) { return c == '-' ? Ref<PlayerClass>() : players[c - 'P']; };
  for (const Step& s : GetParam().steps) users[s.user - 'A']->SetPlayer(playerOf(s.player));

  auto nameOfPlayer = [&](const Ref<PlayerClass>& p) {
    for (int i = 0; i < 2; ++i)
      if (p == players[i]) return static_cast<char>('P' + i);
    return p ? '?' : '-';
  };
  auto nameOfUser = [&](const Ref<UserClass>& u) {
    for (int i = 0; i < 2; ++i)
      if (u == users[i]) return static_cast<char>('A' + i);
    return u ? '?' : '-';
  };
  std::string usersPlay, playersHave;
  for (const auto& u : users) usersPlay += nameOfPlayer(u->Player);
  for (const auto& p : players) playersHave += nameOfUser(p->User.Get());
  EXPECT_EQ(usersPlay, GetParam().usersPlay);
  EXPECT_EQ(playersHave, GetParam().playersHave);

  // The user a destroyed player names lets it go.
  for (const auto& p : players) {
    Ref<UserClass> user = p->User.Get();
    env->DestroyPlayer(p);
    if (user) {
      EXPECT_FALSE(user->Player) << "a user still holds a destroyed player";
    }
  }
  env->Shutdown();
}

INSTANTIATE_TEST_SUITE_P(
    JoinOrders, UserLinksTest,
    ::testing::Values(JoinCase{"OnePlayer", {{'A', 'P'}}, "P-", "A-"},
                      JoinCase{"MovesOn", {{'A', 'P'}, {'A', 'Q'}}, "Q-", "-A"},
                      JoinCase{"LeavesForNothing", {{'A', 'P'}, {'A', '-'}}, "--", "--"},
                      JoinCase{"TakesTheSamePlayerAgain", {{'A', 'P'}, {'A', 'P'}}, "P-", "A-"},
                      // The user whose player was taken is not told: it names P until it moves.
                      JoinCase{"PlayerTaken", {{'A', 'P'}, {'B', 'P'}}, "PP", "B-"},
                      JoinCase{"PlayerTakenThenOldUserMoves", {{'A', 'P'}, {'B', 'P'}, {'A', 'Q'}}, "QP", "BA"},
                      JoinCase{"PlayerTakenThenOldUserLeaves", {{'A', 'P'}, {'B', 'P'}, {'A', '-'}}, "-P", "B-"},
                      JoinCase{"SwapPlayers", {{'A', 'P'}, {'B', 'Q'}, {'A', 'Q'}, {'B', 'P'}}, "QP", "BA"}),
    [](const ::testing::TestParamInfo<JoinCase>& c) { return c.param.name; });

TEST(UserControllerTest, HoldsAControllerOrNothingAndRefusesOtherObjects) {
  Ref<UserClass> user = MakeRef<UserClass>();
  auto controller = MakeRef<ControllerClass>();
  user->LetProperty(u"Controller", Variant(ObjectRef(controller)));
  EXPECT_TRUE(user->Controller == controller);
  EXPECT_EQ(ErrorOf([&] { user->LetProperty(u"Controller", Variant(ObjectRef(MakeRef<Point3DClass>()))); }), 13);
  EXPECT_TRUE(user->Controller == controller);  // the refused object left the field as it was
  user->LetProperty(u"Controller", Variant(ObjectRef()));
  EXPECT_FALSE(user->Controller);
}

}  // namespace
}  // namespace kvx::worldtest
