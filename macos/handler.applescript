-- The bundle's executable. LaunchServices hands a clicked lumatune:// link (get URL) or
-- opened .lumamap files (open documents) to the app as Apple Events, not as arguments;
-- each item becomes one run of the helper, `--from-desktop ITEM`, as every launcher starts
-- it: the helper then knows there is no console, shows a notification on success and an
-- error in its own alert. Its exit status is therefore not reported a second time here.
-- Its standard input is an empty pipe.

on open location theURL
	runHelper(theURL)
end open location

on open theItems
	repeat with anItem in theItems
		runHelper(POSIX path of anItem)
	end repeat
end open

on run
	display dialog "Dovrik Tessark Helper installs beatmaps: open a lumatune:// link or a .lumamap file." buttons {"OK"} default button "OK" with title "Dovrik Tessark Helper"
end run

on runHelper(theTarget)
	set appFolder to POSIX path of (path to me)
	if appFolder does not end with "/" then set appFolder to appFolder & "/"
	set helper to appFolder & "Contents/MacOS/dovrik-tessark-helper"
	try
		do shell script ": | " & quoted form of helper & " --from-desktop " & quoted form of theTarget & " >/dev/null 2>&1"
	end try
end runHelper
