/*
 * Checks the notifier of window changes with listeners that write into one shared log, so a single
 * vector comparison covers who was called, in which phase and in what order. The manager is a
 * singleton and outlives the test, so listeners built on the stack have to be removed before the
 * test returns. A table for FitsScreenSize follows.
 */
#include "screens/system/change_window_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Listener : IChangeWindow {
  std::vector<std::string>* log;
  std::string name;
  bool removeSelf = false;
  Listener(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  void BeforeChangeWindow() override { log->push_back(name + ":before"); }
  void AfterChangeWindow() override {
    log->push_back(name + ":after");
    if (removeSelf) CChangeWindowManager::GetInstance()->Remove(this);
  }
};

TEST(ChangeWindowManager, NotifiesInOrderAndFreezesTheListDuringANotification) {
  CChangeWindowManager* manager = CChangeWindowManager::GetInstance();
  ASSERT_EQ(manager, CChangeWindowManager::GetInstance());
  std::vector<std::string> log;
  manager->NotifyBeforeChangeWindow();  // nobody registered
  EXPECT_TRUE(log.empty());
  Listener a(&log, "a"), b(&log, "b");
  b.removeSelf = true;
  manager->Add(&b);
  manager->Add(&a);
  manager->Add(&b);  // kept once
  manager->NotifyBeforeChangeWindow();
  manager->NotifyAfterChangeWindow();
  manager->NotifyAfterChangeWindowDone();
  EXPECT_EQ(log, (std::vector<std::string>{"b:before", "a:before", "b:after", "a:after"}));
  EXPECT_TRUE(manager->IsRegistered(&b));  // its removal from inside was dropped
  // b still asks to be removed in this second round; being called again shows that the dropped
  // request was not carried out later either.
  log.clear();
  manager->NotifyAfterChangeWindow();
  EXPECT_EQ(log, (std::vector<std::string>{"b:after", "a:after"}));
  manager->Remove(&b);
  manager->Remove(&b);  // not registered: nothing
  manager->Remove(&a);
  EXPECT_FALSE(manager->IsRegistered(&a));
}

TEST(FitsScreenSize, ComparesBothSides) {
  struct Case {
    int width, index, height;
    bool fits;
  };
  // The cases sit on the limits: 1024 x 768 fits index 4, while 1023 wide at index 1 and 959 high
  // at index 3 each miss by little. Indices 6 and -1 are refused even at 4000 x 4000.
  const Case cases[] = {{1024, 4, 768, true},  {1023, 1, 576, false}, {1280, 3, 959, false},
                        {1280, 0, 720, true},  {800, 5, 600, true},   {1024, 0, 768, false},
                        {4000, 6, 4000, false}, {4000, -1, 4000, false}};
  for (const Case& c : cases)
    EXPECT_EQ(FitsScreenSize(c.width, c.index, c.height), c.fits) << c.width << " " << c.index << " " << c.height;
}
}  // namespace
