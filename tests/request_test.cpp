// The install request a caller makes: a new one keeps nothing of the pass before it, so a field
// a caller leaves out cannot carry an earlier pass's choice into the next one.
#include "payload/request.h"

#include "installer/enginescreen.h"
#include "payload/pass.h"
#include "tests/support/archivebuild.h"
#include "tests/support/extractrun.h"
#include "tests/support/fresh.h"

FRESH_TEST(Request, ANewRequestKeepsNothingOfTheRequestBeforeIt) {
    PrepareExtraction();
    UseArchive(BuildArchive({StoredMember("A.TXT", "alpha")}), 40);
    // What an earlier pass may leave: a check, "PK" letters, another mask, a second mask, a
    // member given up, another destination and offset.
    Request.CheckOnly = true;
    Request.ZipLetters = true;
    Request.FileMasks[1] = "*.DOC";
    Request.MaskCount = 2;
    Request.Incomplete = true;
    Request.DestDir = "C:\\ELSEWHERE\\";
    EndPass();

    Request = MakeRequest({.ArchivePath = ArchiveFile(),
                           .ArchiveOffset = 40,
                           .DestDir = "C:\\",
                           .FrontEnd = &ScreenFrontEnd()});
    EXPECT_EQ(Request.MaskCount, 1);
    EXPECT_EQ(Request.FileMasks[1], "*.*");
    EXPECT_FALSE(Request.Incomplete);
    EXPECT_EQ(Request.InBuffer, nullptr);
    EXPECT_EQ(Request.OutBuffer, nullptr);
    ASSERT_TRUE(BeginPass());
    ExtractionOutcome outcome = RunExtraction();

    EXPECT_TRUE(outcome.returned);
    EXPECT_EQ(ReadHostFile(OnDriveC("A.TXT")), "alpha");
    EXPECT_FALSE(Request.Incomplete);
}
