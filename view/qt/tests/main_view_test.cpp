#include <QTest>

#include <gtest/gtest.h>

#include "view/qt/main_view.h"

TEST(MainView, IsTheGlobalViewWhileItExists) {
  {
    CK4170View view;
    EXPECT_EQ(main_view(), &view);
  }
  EXPECT_EQ(main_view(), nullptr);
}
