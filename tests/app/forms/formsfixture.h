#pragma once
// A design document on a settings folder of its own, for the helpers that read one.

#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"

#include "testsupport.h"

#include <memory>

namespace formtests {

struct DocFixture
{
    DocFixture()
    {
        qputenv("QUARVEL_DATA_DIR", QByteArray::fromStdString(dir.path()));
        QuarvelApp::resetInstance();
        doc.reset(new CADDoc(QuarvelApp::instance()));
    }
    ~DocFixture()
    {
        doc.reset();
        QuarvelApp::resetInstance();
    }
    DocFixture(const DocFixture&) = delete;
    DocFixture& operator=(const DocFixture&) = delete;

    tsupport::TempDir dir;
    std::unique_ptr<CADDoc> doc;
};

} // namespace formtests
