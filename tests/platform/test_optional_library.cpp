// A library that is there but needs one the machine lacks names the lacking one.
#include "platform/classes/OptionalLibrary.h"

#include <gtest/gtest.h>

TEST(OptionalLibrary, TheLackingDependencyIsNamed)
{
    EXPECT_EQ(OpenLibrary(OVIX_NEEDS_GONE_MODULE), nullptr);
    EXPECT_EQ(MissingLibraryText(OVIX_NEEDS_GONE_MODULE, QStringLiteral("连接网络")),
              QStringLiteral("无法连接网络：缺少组件 libgone_dependency（libgone_dependency.so），请安装后再试。"));
    // A library missing itself is named as it is.
    EXPECT_EQ(OpenLibrary("libovix-not-here.so.1"), nullptr);
    EXPECT_EQ(MissingLibraryText("libovix-not-here.so.1", QStringLiteral("连接网络")),
              QStringLiteral("无法连接网络：缺少组件 libovix-not-here（libovix-not-here.so.1），请安装后再试。"));
}
