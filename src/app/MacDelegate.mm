// The macOS application delegate: URLs the system hands to the program become CustomUrlEvents.
#include "app/MyApplication.h"

#include <QCoreApplication>
#include <QDebug>

#import <AppKit/AppKit.h>

@interface MyAppDelegate : NSObject <NSApplicationDelegate>
@end

@implementation MyAppDelegate
- (void)application:(NSApplication*)application openURLs:(NSArray<NSURL*>*)urls
{
    (void)application;
    if (urls.count == 0)
        return;
    const QString url = QString::fromNSString(urls.firstObject.absoluteString);
    QCoreApplication::postEvent(QCoreApplication::instance(), new CustomUrlEvent(url));
    qDebug() << "URL opened:" << urlForLog(url);
}
@end

void installMacDelegate()
{
    qDebug() << "Initializing Mac delegate";
    static MyAppDelegate* delegate = [[MyAppDelegate alloc] init];
    [NSApplication sharedApplication].delegate = delegate;
}
