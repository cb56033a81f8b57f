; Monthly summary: totals of the month, then the areas and links of the
; month. Run it on the first of the month with the period from yesterday's
; day of the month back to yesterday (the README's cron line).
#KBSIZE 1024
#REALDOTS 2
#PERCDOTS 1
#ORDERSTYLE ,
#Monthly file echo summary
#@BEGINDATE - @ENDDATE

 Received  @FILETOTALIN(7) files @SIZETOTALIN(13) KB  @INSGRAPH(25,L)
 Sent      @FILETOTALOUT(7) files @SIZETOTALOUT(13) KB  @OUTSGRAPH(25,L)
 Together  @TOTALFILES(7) files @TOTALSIZE(13) KB

  No Area                                  KB  Files   Share
 --- -------------------------- ------------- ------ -------
#AREASIZE
 @NUMB(3) @AREA(26,L) @SIZETOTAL(13) @FILETOTAL(6) @PERC(7)

  No Link                     In    Out            KB  Files%
 --- -------------------- ------ ------ ------------- -------
#LINKFILE
 @NUMB(3) @LINK(20,L) @FILEIN(6) @FILEOUT(6) @SIZETOTAL(13) @PERC(7)
#ORDERSTYLE EMPTY

%@VER
