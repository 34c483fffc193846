// Holds the named lock given as its argument until it is killed.
#include "instance_lock.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2 || CreateNamedMutex(QString::fromLocal8Bit(argv[1])) != InstanceLock::Created)
        return 1;
    std::puts("travado");
    std::fflush(stdout);
    for (;;)
        pause();
}
