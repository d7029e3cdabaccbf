// Test entry for tests that redirect standard output: the test log goes to
// standard error, so that a message printed during a capture or a silence is
// neither swallowed nor mixed into the captured bytes.
#pragma once

#include "testsupport.h"

#include <QCoreApplication>
#include <QStringList>
#include <QtTest>

#define VG_CAPTURE_TEST_MAIN(TestObject)                                                           \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        vgtest::initTestEnvironment();                                                             \
        QCoreApplication app(argc, argv);                                                          \
        vgtest::initTestApplication();                                                             \
        TestObject tc;                                                                             \
        QStringList args = app.arguments();                                                        \
        if (!args.contains(QStringLiteral("-o"))) args << "-o" << "/dev/stderr,txt";               \
        return QTest::qExec(&tc, args);                                                            \
    }
