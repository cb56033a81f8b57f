; A small web page of the period's figures, for the node's site. Every macro
; value from the #ESCAPE line on is escaped for HTML, so an area tag from a
; remote ticket stays text; the page is code page 866, as every result
; file, and says so. Lines that begin with "#" are centred unless they are
; directives, so no markup line here begins with one.
#ESCAPE HTML
<!DOCTYPE html>
<html lang="en"><head><meta charset="ibm866">
<title>File echoes, @BEGINDATE - @ENDDATE</title></head><body>
<h1>File echoes, @BEGINDATE - @ENDDATE</h1>
<p>@TOTALFILES files, @TOTALSIZE KB (in: @FILETOTALIN files, out: @FILETOTALOUT files).</p>
<table><caption>Areas by size</caption>
<tr><th scope="col">Area</th><th scope="col">Files</th><th scope="col">KB</th><th scope="col">Share</th></tr>
#AREASIZE
<tr><td>@AREA</td><td>@FILETOTAL</td><td>@SIZETOTAL</td><td>@PERC</td></tr>
</table>
<table><caption>Links by size</caption>
<tr><th scope="col">Link</th><th scope="col">Files in</th><th scope="col">KB in</th></tr>
#LINKSIZE
<tr><td>@LINK</td><td>@FILEIN</td><td>@SIZEIN</td></tr>
</table>
<p>@ID</p>
</body></html>
